#include "pc/terminal/terminal_front_end.h"

#include <algorithm>

namespace pc::terminal {

namespace {

constexpr size_t kBiosBuffer = 15;
// Keys typed ahead (a paste) wait here for room in the BIOS buffer.
constexpr size_t kMaxTypeAhead = 4096;
// Mouse reports beyond this are added into the last one.
constexpr size_t kMaxMotion = 64;

constexpr uint64_t frame_index(uint64_t t) { return t / Machine::kFramePeriodUs; }
constexpr bool blink_phase(uint64_t t) { return (t % kBlinkPeriodUs) < kBlinkPeriodUs / 2; }
uint64_t next_frame_start(uint64_t t) { return (frame_index(t) + 1) * Machine::kFramePeriodUs; }
uint64_t next_blink_change(uint64_t t) {
  return (t / (kBlinkPeriodUs / 2) + 1) * (kBlinkPeriodUs / 2);
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(Host& host, const KeyMap& keys, Options o)
    : host_(host), parser_(keys, o.esc_timeout_us), renderer_(o.render) {
  auto [cols, rows] = host_.size();
  renderer_.resize(cols, rows);
}

void TerminalFrontEnd::on_yield(Machine& m, Yield why, uint64_t until_us) {
  dirty_ = true;
  sync(m);
  uint64_t now = host_.now_us();
  switch (why) {
    case Yield::Output:
      // A program busy with output (or endless redirected input) still
      // takes the terminal's keys.
      look_at_input(m, now);
      if (due(now)) present(m, now);
      return;
    case Yield::KeyPoll:
      look_at_input(m, now);
      if (due(now)) present(m, now);
      // A program that does some work between its polls (an output service
      // each turn) is never idle to the machine, but its clock must not run
      // ahead of real time: it sleeps here until real time catches up or
      // input comes.
      if (m.now_us() > now + kMaxLeadUs) {
        delivered_ = false;
        wait_until(m, m.now_us(), [&] { return delivered_; });
      }
      return;
    case Yield::Idle: {
      // Nothing to do but wait for input: sleep on the terminal (and on the
      // redirected standard input when that is what the program waits for).
      delivered_ = false;
      int fd = m.stdin_wait_fd();
      host_.watch_input(fd);
      wait_until(m, until_us > m.now_us() ? until_us : kForever,
                 [&] { return delivered_ || (fd >= 0 && m.stdin_ready()); });
      host_.watch_input(-1);
      m.advance_time_to(host_.now_us());
      return;
    }
    case Yield::KeyWait:
      wait_until(m, until_us > m.now_us() ? until_us : kForever,
                 [&] { return m.keys_waiting() > 0; });
      m.advance_time_to(host_.now_us());
      return;
    case Yield::Retrace:
    case Yield::Delay:
      if (until_us <= now + kMaxLeadUs) {
        // Near enough: the machine moves on by itself, and real time
        // catches up at a later, longer wait. A machine far behind real time
        // (a program busy for long) catches up at once.
        look_at_input(m, now);
        if (due(now)) present(m, now);
        if (now > until_us + kMaxLagUs) m.advance_time_to(now);
        return;
      }
      // The machine's time becomes until_us, not the moment the sleep ended,
      // so a late wake-up does not skip what the program waits for.
      wait_until(m, until_us, [] { return false; });
      return;
  }
}

void TerminalFrontEnd::finish(Machine& m) {
  sync(m);
  force_ = true;
  present(m, host_.now_us());
  if (mouse_on_) host_.set_mouse_reporting(false);
  mouse_on_ = false;
}

void TerminalFrontEnd::sync(Machine& m) {
  const std::string& out = m.stdout_bytes();
  if (out.size() > stdout_sent_) {
    host_.write_stdout(std::string_view(out).substr(stdout_sent_));
    stdout_sent_ = out.size();
  }
  if (m.mouse_installed() != mouse_on_) {
    mouse_on_ = !mouse_on_;
    host_.set_mouse_reporting(mouse_on_);
    have_pointer_ = false;
  }
}

bool TerminalFrontEnd::due(uint64_t now, bool waiting_for_input) const {
  if (force_) return true;
  bool changes = dirty_ || (renderer_.shows_blink() && blink_phase(now) != last_blink_phase_);
  // A program that waits for input has drawn what it will draw: it is shown
  // at once, not at the next frame.
  return changes && (waiting_for_input || frame_index(now) != last_frame_index_);
}

void TerminalFrontEnd::present(Machine& m, uint64_t now) {
  // The graphics screen only when it is the one shown.
  if (m.mode() == 0x13) {
    m.snapshot(frame_);
  } else {
    frame_.mode = m.mode();
    m.read_block({m.text_segment(), 0}, frame_.text.data(), uint32_t(frame_.text.size()));
    frame_.cursor = m.get_cursor();
  }
  out_.clear();
  if (m.beeps() != beeps_seen_) {
    out_ += '\a';
    beeps_seen_ = m.beeps();
  }
  bool phase = blink_phase(now);
  renderer_.render(frame_, phase, out_);
  if (!out_.empty()) host_.write_terminal(out_);
  last_frame_index_ = frame_index(now);
  last_blink_phase_ = phase;
  dirty_ = force_ = false;
  if (on_present) on_present(frame_);
}

void TerminalFrontEnd::look_at_input(Machine& m, uint64_t now) {
  if (now >= next_input_check_) read_input(0);
  deliver(m);
}

void TerminalFrontEnd::read_input(uint64_t timeout_us) {
  in_.clear();
  if (host_.wait(timeout_us, in_)) {
    auto [cols, rows] = host_.size();
    renderer_.resize(cols, rows);
    force_ = true;
  }
  uint64_t now = host_.now_us();
  next_input_check_ = now + kInputCheckUs;
  parser_.feed(in_, now);
  parser_.expire(now);
}

void TerminalFrontEnd::deliver(Machine& m) {
  while (auto e = parser_.next()) {
    switch (e->kind) {
      case InputEvent::Kind::Key:
        if (keys_.size() < kMaxTypeAhead) keys_.emplace_back(e->ch, e->scan);
        break;
      case InputEvent::Kind::Pointer: {
        int dx = 0, dy = 0;
        if (have_pointer_) {
          dx = (e->x - pointer_x_) * kMickeysPerColumn;
          dy = (e->y - pointer_y_) * kMickeysPerRow;
        }
        have_pointer_ = true;
        pointer_x_ = e->x;
        pointer_y_ = e->y;
        if (dx || dy) motion_.emplace_back(dx, dy);
        break;
      }
      case InputEvent::Kind::Wheel:
        motion_.emplace_back(0, e->wheel * kMickeysPerRow);
        break;
    }
    if (motion_.size() > kMaxMotion) {
      auto last = motion_.back();
      motion_.pop_back();
      motion_.back().first += last.first;
      motion_.back().second += last.second;
    }
  }
  while (!keys_.empty() && m.keys_waiting() < kBiosBuffer) {
    m.push_key(keys_.front().first, keys_.front().second);
    keys_.pop_front();
    delivered_ = true;
  }
  // One report at a time, so a program that polls the driver sees each as
  // its own reading.
  if (!motion_.empty()) {
    m.add_mouse_motion(motion_.front().first, motion_.front().second);
    motion_.pop_front();
    delivered_ = true;
  }
}

template <typename Done>
void TerminalFrontEnd::wait_until(Machine& m, uint64_t deadline, Done done) {
  for (;;) {
    deliver(m);
    if (done()) return;
    uint64_t now = host_.now_us();
    if (deadline != kForever && now >= deadline) return;
    if (due(now, deadline == kForever)) present(m, now);
    uint64_t until = deadline;
    if (dirty_ || force_) until = std::min(until, next_frame_start(now));
    if (renderer_.shows_blink()) until = std::min(until, next_blink_change(now));
    if (auto d = parser_.deadline()) until = std::min(until, *d);
    if (!motion_.empty()) until = now;  // deliver the next one at once
    read_input(until == kForever ? kForever : until > now ? until - now : 0);
  }
}

}  // namespace pc::terminal
