#include "pc/headless/harness.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace pc::headless {

namespace {

// Unwinds the worker when the harness is destroyed while the program runs.
struct Abandon {};

std::filesystem::path make_temp_dir() {
  auto base = std::filesystem::temp_directory_path();
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("pc-run-" + std::to_string(rd()) + "-" + std::to_string(i));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

}  // namespace

Harness::Harness(Program program, Config cfg) : program_(std::move(program)) {
  dir_ = make_temp_dir();
  cfg.directory = dir_;
  m_ = std::make_unique<Machine>(std::move(cfg));
  printer_ = testing::capture_printer(*m_);
  m_->set_front_end(this);
}

Harness::~Harness() {
  if (worker_.joinable()) {
    {
      std::unique_lock lk(mu_);
      abandon_ = true;
      go_ = true;
      cv_.notify_all();
      if (!cv_.wait_for(lk, std::chrono::seconds(5), [&] { return state_ == State::Ended; })) {
        std::fprintf(stderr, "headless: the program does not stop; giving up\n");
        std::_Exit(70);
      }
    }
    worker_.join();
  }
  m_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void Harness::write_file(std::string_view name, std::string_view bytes) {
  std::ofstream f(dir_ / std::string(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + std::string(name));
}

std::string Harness::read_file(std::string_view name) const {
  std::ifstream f(dir_ / std::string(name), std::ios::binary);
  if (!f) throw std::runtime_error("no file " + std::string(name));
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool Harness::file_exists(std::string_view name) const {
  return std::filesystem::exists(dir_ / std::string(name));
}

// ---- input ------------------------------------------------------------------

void Harness::key(std::string_view name) {
  auto k = key_by_name(name);
  if (!k) throw std::invalid_argument("unknown key name: " + std::string(name));
  key_raw(k->ch, k->scan);
}

void Harness::keys(std::string_view names) {
  size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && names[i] == ' ') ++i;
    size_t j = names.find(' ', i);
    if (j == std::string_view::npos) j = names.size();
    if (j > i) key(names.substr(i, j - i));
    i = j;
  }
}

void Harness::type(std::string_view text) {
  for (char c : text) {
    auto k = key_for_char(c);
    key_raw(k.ch, k.scan);
  }
}

void Harness::key_raw(uint8_t ch, uint8_t scan) {
  std::lock_guard lk(mu_);
  input_.push_back(Input{false, ch, scan, 0, 0});
}

void Harness::press(std::string_view name) {
  auto k = key_by_name(name);
  if (!k) throw std::invalid_argument("unknown key name: " + std::string(name));
  std::lock_guard lk(mu_);
  m_->push_key(k->ch, k->scan);
}

void Harness::mouse(int dx, int dy) {
  std::lock_guard lk(mu_);
  input_.push_back(Input{true, 0, 0, dx, dy});
}

size_t Harness::queued() const {
  std::lock_guard lk(mu_);
  return input_.size();
}

// ---- the worker side ------------------------------------------------------------

// Called on the worker thread with mu_ not held.
void Harness::on_yield(Machine& m, Yield why, uint64_t until_us) {
  std::unique_lock lk(mu_);
  if (abandon_) {
    // While the worker unwinds, the program's destructors may still call
    // services that yield (closing a file); they go on at once.
    if (std::uncaught_exceptions() > 0) return;
    throw Abandon{};
  }
  // A wait for input that the machine wants back from at a set moment: with
  // nothing queued, the person pauses until then.
  const bool wait_for_input = why == Yield::KeyWait || why == Yield::Idle;
  const bool timed_wait = wait_for_input && input_.empty() && until_us > m.now_us();
  if (why == Yield::Retrace || why == Yield::Delay || timed_wait) {
    // Pause before time crosses the goal, so that the program has done all
    // it does before that moment.
    for (;;) {
      uint64_t before = m.now_us();
      if (until_us <= before) break;
      uint64_t stop_at = until_us;
      bool pause = false;
      if (goal_ == Goal::Time && until_us > goal_value_) {
        stop_at = std::max(before, goal_value_);
        pause = true;
      }
      uint64_t starts = 0;
      for (uint64_t t = before;;) {
        uint64_t s = Machine::next_vretrace_start(t);
        if (s > stop_at) break;
        if (goal_ == Goal::Retraces && retrace_count_ + starts + 1 > goal_value_) {
          stop_at = s - 1;  // just before the retrace past the goal
          pause = true;
          break;
        }
        ++starts;
        t = s;
      }
      retrace_count_ += starts;
      m.advance_time_to(stop_at);
      if (!pause) break;
      state_ = State::Paused;
      go_ = false;
      cv_.notify_all();
      cv_.wait(lk, [&] { return go_; });
      if (abandon_) throw Abandon{};
    }
  }
  if (timed_wait) return;
  bool waiting = false;
  if (wait_for_input) {
    if (!input_.empty()) {
      Input in = input_.front();
      input_.pop_front();
      if (in.mouse) m.add_mouse_motion(in.dx, in.dy);
      else m.push_key(in.ch, in.scan);
      return;
    }
    waiting = true;
  }
  if (!waiting) return;
  state_ = State::Waiting;
  go_ = false;
  cv_.notify_all();
  cv_.wait(lk, [&] { return go_; });
  if (abandon_) throw Abandon{};
}

void Harness::start_if_needed() {
  if (state_ != State::NotStarted) return;
  state_ = State::Running;
  go_ = true;
  worker_ = std::thread([this] {
    std::optional<int> code;
    std::string err;
    try {
      code = program_(*m_);
    } catch (const ProgramExit& e) {
      code = e.code;
    } catch (const Abandon&) {
    } catch (const std::exception& e) {
      err = e.what();
    } catch (...) {
      err = "unknown exception";
    }
    std::lock_guard lk(mu_);
    exit_code_ = code;
    error_ = err;
    state_ = State::Ended;
    cv_.notify_all();
  });
}

void Harness::resume(Goal goal, uint64_t value) {
  std::unique_lock lk(mu_);
  if (state_ == State::Ended) return;
  goal_ = goal;
  goal_value_ = value;
  if (state_ == State::NotStarted) {
    lk.unlock();
    start_if_needed();
    lk.lock();
  } else {
    state_ = State::Running;
    go_ = true;
    cv_.notify_all();
  }
  bool done = cv_.wait_for(lk, guard_, [&] { return state_ != State::Running; });
  if (!done)
    throw std::runtime_error("headless: the program neither waits nor ends within the guard");
  if (!error_.empty()) throw std::runtime_error("headless: the program failed: " + error_);
}

void Harness::run_until_wait() { resume(Goal::Wait, 0); }

void Harness::run_retraces(int n) {
  uint64_t target;
  {
    std::lock_guard lk(mu_);
    target = retrace_count_ + uint64_t(n);
  }
  resume(Goal::Retraces, target);
}

void Harness::run_for_ms(uint32_t ms) { resume(Goal::Time, m_->now_us() + uint64_t(ms) * 1000); }

int Harness::run_until_exit() {
  resume(Goal::Exit, 0);
  if (state_ != State::Ended)
    throw std::runtime_error("headless: the program waits for input instead of ending\n" + dump());
  return exit_code_.value_or(-1);
}

uint64_t Harness::retraces() const {
  std::lock_guard lk(mu_);
  return retrace_count_;
}

// ---- output -----------------------------------------------------------------------

uint8_t Harness::ch(int row, int col) const {
  return m_->peek(m_->text_segment(), uint16_t(((row - 1) * 80 + (col - 1)) * 2));
}

uint8_t Harness::attr(int row, int col) const {
  return m_->peek(m_->text_segment(), uint16_t(((row - 1) * 80 + (col - 1)) * 2 + 1));
}

std::string Harness::bytes(int row, int col, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) {
    int idx = (row - 1) * 80 + (col - 1) + i;
    s += char(m_->peek(m_->text_segment(), uint16_t(idx * 2)));
  }
  return s;
}

std::string Harness::text(int row, int col, int len) const {
  return cp437_to_utf8(bytes(row, col, len));
}

std::string Harness::row(int r) const { return text(r, 1, 80); }

uint8_t Harness::pixel(int x, int y) const {
  return m_->peek(Machine::kGraphics, uint16_t(y * 320 + x));
}

std::string Harness::dump() const {
  std::ostringstream out;
  static const char hex[] = "0123456789ABCDEF";
  out << "mode " << int(m_->mode()) << ", cursor row " << int(cursor().row + 1) << " col "
      << int(cursor().col + 1) << (cursor().visible() ? "" : " (hidden)") << "\n";
  for (int r = 1; r <= 25; ++r) {
    out << (r < 10 ? " " : "") << r << " |" << row(r) << "|\n   |";
    for (int c = 1; c <= 80; ++c) out << hex[attr(r, c) >> 4];
    out << "|\n   |";
    for (int c = 1; c <= 80; ++c) out << hex[attr(r, c) & 15];
    out << "|\n";
  }
  return out.str();
}

void Harness::dump_png(const std::filesystem::path& file) const {
  FILE* fp = std::fopen(file.c_str(), "wb");
  if (!fp) throw std::runtime_error("cannot write " + file.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(fp);
    throw std::runtime_error("PNG encoding failed");
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> line(320 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      auto c = m_->get_dac(pixel(x, y));
      for (int k = 0; k < 3; ++k)
        line[size_t(x * 3 + k)] = uint8_t((c[size_t(k)] << 2) | (c[size_t(k)] >> 4));
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

}  // namespace pc::headless
