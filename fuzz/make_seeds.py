#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/NAME/.

  fuzz/make_seeds.py BUILD_DIR

The seeds come from the project's own content (the demo folder, the
documents, the screen sources and, from BUILD_DIR, the crunched screens the
build made of them) and from small hand-made files at the edges of each
input. Run it again after the content changes and commit what it writes."""
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def src(*parts):
    with open(os.path.join(ROOT, *parts), 'rb') as f:
        return f.read()


def crunched(build, rel):
    """The byte array of a crunched screen the build wrote as C++."""
    text = open(os.path.join(build, rel)).read()
    body = text[text.index('] = {') + 5:text.rindex('}')]
    return bytes(int(v, 0) for v in re.findall(r'0x[0-9A-Fa-f]+|\b\d+\b', body))


def script(keys, rest):
    """A key script for the targets that take one: its length, then it."""
    keys = bytes(keys)
    assert len(keys) < 256
    return bytes([len(keys)]) + keys + rest


# Script bytes E0h-FFh are extended keys (see fuzz_support.h).
UP, DOWN, LEFT, RIGHT, PGUP, PGDN, HOME, END = range(0xE0, 0xE8)
INS, DEL = 0xE8, 0xE9
F1, F10 = 0xF0, 0xF9
ESC, CR, BS = 0x1B, 0x0D, 0x08


def keys(*parts):
    out = bytearray()
    for p in parts:
        out += p.encode('latin-1') if isinstance(p, str) else bytes([p])
    return bytes(out)


def pcx(data, palette=bytes(range(256)) * 3):
    header = bytes([0x0A, 5, 1, 8]) + bytes(124)
    return header + data + palette


def document(size, form_feed=True):
    lines, n = [], 0
    while sum(len(l) for l in lines) < size:
        n += 1
        lines.append(b'Line %05d of a long document, filled out to a usual width.\r\n' % n)
    body = b''.join(lines)[:size]
    return body + (b'\x0c' if form_feed else b'')


# The renderer target's setup bytes (see fuzz_renderer.cpp).
DIRECT, C256, C16 = 0, 1, 2
SCROLL, BY_COUNT, EL, ECH, BCE, TERM_BCE = 4, 8, 16, 32, 64, 128
ALL_CAPS = SCROLL | BY_COUNT | EL | ECH
WRAP, BLINK, MODE_SWITCH = 1, 2, 4
SAME, SIZE_A, SIZE_B, SIZE_B_TURNED = range(4)
TEXT, MONO, PICTURE = range(3)


def renderer_seed(opts, more, size_a, size_b, modes=(TEXT, TEXT), resizes=(SAME, SAME),
                  cursor=(0, 0, 0x20), shift=0, body=b''):
    def side(n, small):
        assert 1 <= n <= 65535
        v = n - 1 if n <= small else 0x8000 | (n - 1) // 2
        assert (1 + (v & 0x7FFF) * 2 if v & 0x8000 else 1 + v % small) == n, n
        return bytes([v >> 8, v & 0xFF])
    more |= resizes[0] << 3 | resizes[1] << 5
    return (bytes([opts, more]) + side(size_a[0], 400) + side(size_a[1], 130)
            + side(size_b[0], 400) + side(size_b[1], 130)
            + bytes([modes[0] | modes[1] << 2, cursor[0], cursor[1], cursor[2], shift + 4]) + body)


def renderer_body(first, shift=0, changes=()):
    """The bytes after the setup: the first frame's (text, colour registers,
    pixels), then edits of the second that change nothing but `changes`
    ((text offset, byte) pairs) in its text, once moved by `shift` rows."""
    n = len(first) + len(first) // 2
    while n - n // 3 > len(first):
        n -= 1
    while n - n // 3 < len(first):
        n += 1
    text = (first[:4000] + bytes(4000))[:4000]
    moved = bytearray(text)
    for r in range(25):
        if 0 <= r + shift < 25:
            moved[r * 160:(r + 1) * 160] = text[(r + shift) * 160:(r + shift + 1) * 160]
    body = bytearray(first)
    todo = list(changes)
    for i in range(len(first), n - 1, 2):
        hit = [v for v in range(256) if todo and (v * 37 + i) % 4000 == todo[-1][0]]
        if hit:
            v = hit[0]
            at, byte = todo.pop()
        else:
            v = next(v for v in range(256) if (v * 37 + i) % 2 == 0)
            at = (v * 37 + i) % 4000
            byte = moved[at]
        moved[at] = byte
        body += bytes([v, byte])
    assert not todo
    return bytes(body[:n])


def renderer_seeds(frame_screen):
    text = bytearray()
    for row in range(25):
        text += b''.join(bytes([0x20 + (row * 7 + c) % 0x5F, (row * 16 + c) & 0xFF]) for c in range(80))
    text = bytes(text)
    # A reader's page: a status line, lines of a document on blue to the
    # end of their rows.
    page = bytearray(b' \x70' * 80)
    page[2:2 + 26] = b''.join(bytes([ch, 0x70]) for ch in b'a status line and its keys')
    for row in range(1, 25):
        line = b'Line %05d of a long document, filled out.' % (row * 37)
        line = line[:20 + row % 25]
        page += b''.join(bytes([ch, 0x1E]) for ch in line.ljust(80))
    page = bytes(page)
    ramp = bytes(v for i in range(256) for v in ((i * 5) & 63, (i * 3) & 63, i & 63))
    picture = bytes((x ^ y) & 0xFF for y in range(60) for x in range(320))
    stripes = bytes((y // 20) * 16 + 1 for y in range(40) for x in range(320))
    return {
        'text_80x25': renderer_seed(DIRECT | ALL_CAPS | BCE, 0, (80, 25), (80, 25),
                                    cursor=(5, 10, 0x76), shift=2, body=text + frame_screen),
        'reader_scroll_bce': renderer_seed(C256 | ALL_CAPS | BCE, 0, (80, 25), (80, 25), shift=1,
                                           body=renderer_body(page, 1, [(24 * 160 + 4, ord('x'))])),
        'reader_scroll_plain': renderer_seed(C16 | SCROLL | EL | TERM_BCE, WRAP, (80, 25), (80, 25),
                                             shift=-1, body=renderer_body(page, -1, [(6, ord('y'))])),
        'text_small_window': renderer_seed(C256 | ALL_CAPS, BLINK, (40, 12), (79, 24), modes=(MONO, MONO),
                                           resizes=(SIZE_B, SIZE_A), cursor=(0, 0, 0x0D), shift=-1,
                                           body=text[:2000] + bytes(range(256)) * 4),
        'big_window': renderer_seed(C16 | ALL_CAPS | BCE, 0, (200, 80), (50001, 3),
                                    resizes=(SIZE_B, SIZE_B_TURNED), cursor=(24, 79, 0x07), body=text),
        'graphics': renderer_seed(C256 | ALL_CAPS | BCE, 0, (120, 40), (120, 41), modes=(PICTURE, PICTURE),
                                  resizes=(SAME, SIZE_B), body=bytes(4000) + ramp + picture),
        'graphics_huge_window': renderer_seed(DIRECT | ALL_CAPS | BCE, WRAP, (65535, 65535), (1, 65535),
                                              modes=(PICTURE, PICTURE), resizes=(SIZE_B, SIZE_B_TURNED),
                                              body=bytes(4000) + ramp + stripes),
        'text_to_graphics': renderer_seed(C16 | SCROLL | ECH | TERM_BCE, MODE_SWITCH, (320, 100), (321, 101),
                                          modes=(TEXT, PICTURE), resizes=(SIZE_B, SIZE_A),
                                          cursor=(3, 3, 0x00), body=page + ramp + stripes[:6400]),
        'one_cell': renderer_seed(DIRECT | ALL_CAPS, 0, (1, 1), (5, 2), resizes=(SIZE_B, SIZE_B_TURNED),
                                  body=text[:400]),
    }


def seeds(build):
    out = {}
    pictures = {name: src('demo', name) for name in sorted(os.listdir(os.path.join(ROOT, 'demo')))
                if name.endswith('.pcx')}
    runs_past = b''.join(bytes([0xFF, i & 0x3F]) for i in range(1120))  # 70,560 pixels
    out['fuzz_vorledox_pcx'] = dict(
        pictures,
        **{'header_and_palette_only': pcx(b''),
           'run_byte_before_palette': pcx(b'\x01\x02\xc5'),
           'palette_marker': pcx(b'\xc4\x07\x0c'),
           'more_than_64000_pixels': pcx(runs_past),
           'shorter_than_palette': pcx(b'')[:300],
           'palette_size': bytes(range(256)) * 3})

    dox = src('demo', 'kstquick.dox')
    big = document(66000)
    seam = document(65519) + b'\x0c' + b'after the seam\r\n'
    out['fuzz_vorledox_text'] = {
        'scroll_search_print': script(
            keys(DOWN, PGDN, PGDN, UP, PGUP, END, HOME, 's', 'the', CR, 'y', 'y', 'n',
                 'p', 'y', 'p', 'n', F1, F10, ESC), dox),
        'search_cancel_and_edit': script(keys('S', 'ab', BS, 'c', 0x01, 's', CR, 'n'), dox),
        'past_64k': script(keys(*([PGDN] * 120), UP, 's', 'Line 01099', CR, 'y', 'n', 'p', 'y'), big),
        'form_feed_at_seam': script(keys(*([PGDN] * 80), 'p', 'y', 's', 'seam', CR), seam),
        'no_form_feed': script(keys(PGDN, PGDN, 'p', 'y', ESC), document(3000, False)),
        'only_form_feed': script(keys(DOWN, UP, 'p', 'y', 's', 'x', CR), b'\x0c'),
    }

    screens = {name: crunched(build, rel) for name, rel in [
        ('frame_screen', 'vorledox/frame_screen.cpp'),
        ('mode_screen', 'documents/mode_screen.cpp'),
        ('exit_screen', 'documents/exit_screen.cpp')]}
    out['fuzz_uncrunch'] = dict(screens, cut_runs=b'\x1b\x0e\x14AB\x18\x19\x05C\x1a\x03',
                                past_screen=b'\x1a\xff*' * 12)

    out['fuzz_cruncher'] = {
        'frame_screen.scr': src('vorledox', 'frame_screen.scr'),
        'mode_screen.scr': src('documents', 'mode_screen.scr'),
        'exit_screen.scr': src('documents', 'exit_screen.scr'),
        'bad_source.scr': src('tests', 'crunch', 'bad_source.scr'),
    }

    manual = src('documents', 'manual.txt')
    out['fuzz_dox_build'] = {
        'manual_start': manual[:manual.index(b'\n', 6000) + 1],
        'edges': ('a line of exactly eighty characters is allowed here, and it ends right at: 80\n'
                  'box \u2554\u2550\u2557 \u2591\u2592\u2593 caf\u00e9 \u00bd\r\n\nno line end').encode(),
        'too_long': b'x' * 81 + b'\n',
        'control': b'tab\there\n',
        'bad_utf8': b'ok\n\xc3(\n',
        'empty_lines': b'\n' * 300,
        'empty': b'',
    }

    roster = src('demo', 'ROSTER.DAT')
    out['fuzz_roster_editor'] = {
        'name_and_save': script(keys(' ', 'a', 'G', 'N', 'y', 'Newname', CR, ESC, ESC, 'y', 'n'),
                                b'\x00' + roster),
        'counters_stats_two_records': script(
            keys(' ', 'x', 'C', 'G', 'y', '123456', CR, 'E', 'y', '99999999', CR, ESC, 'S', 'M', 'y',
                 '18', CR, ESC, ESC, 'y', 'y', 'b', 'C', 'H', 'y', '70000', CR, '25', CR, ESC, ESC,
                 'y', 'n'), b'\x01' + roster),
        'equipment_mono': script(keys(' ', 'c', 'A', 'H', CR, '5', CR, '3', CR, ESC, ESC, ESC, 'y', 'n'),
                                 b'\x01' + roster),
        'misc_cga': script(keys(' ', 'd', 'M', 'C', 'y', '3', CR, 'S', 'y', '2', CR, 'L', 'y', '7', CR,
                                ESC, ESC, 'y', 'n'), b'\x02' + roster),
        'general_empty_file': script(keys(' ', 'q', ' ', 'w', 'G', END, LEFT, CR, 'y', '-5', CR, '30', CR,
                                          'R', 'y', '2', CR, ESC, ESC, 'y', 'n'), b'\x03'),
        'short_file': script(keys(' ', 'b', 'S', 'L', 'y', '300', CR, '12', CR, ESC, ESC, 'y', 'n'),
                             b'\x00' + roster[:200]),
    }

    out['fuzz_roster_console'] = {
        'numbers': bytes([0]) + script(keys('1.5e3', CR, '-2', CR, '"quoted, text"', CR, 'plain', CR), b''),
        'editing': bytes([2]) + script(keys('abc', LEFT, LEFT, INS, 'x', DEL, HOME, END, 0x74, BS, CR), b''),
        'overflow': bytes([1]) + script(keys('1e400', CR, '3.4e38', CR, '9' * 40, CR), b''),
        'redirected': bytes([4]) + script(b'', b'12\r\n-3.5\r\nhello, world\r\n"q"\r\n1e39\n7\n'),
    }

    def name(n):
        return bytes([len(n)]) + n

    out['fuzz_dos_names'] = {
        'open_and_read': b'\x00' + name(b'readme.txt') + b'\x00' + b'\x03\x00\x40' + b'\x04\x00',
        'out_through_link': b'\x00' + name(b'OUT\\SECRET.TXT') + b'\x02' + b'\x02\x00\x05hello',
        'link_to_file': b'\x01' + name(b'SECRET.LNK') + b'\x00' + b'\x02\x00\x03abc',
        'link_to_new': b'\x01' + name(b'NEW.LNK') + b'\x00',
        'dot_dot': b'\x01' + name(b'C:..\\..\\outside\\X.TXT') + b'\x00'
                   + b'\x00' + name(b'/../../outside/SECRET.TXT') + b'\x01',
        'fifo': b'\x00' + name(b'pipe') + b'\x00' + b'\x03\x00\x10',
        'read_only': b'\x01' + name(b'ro.txt') + b'\x00' + b'\x00' + name(b'RO.TXT') + b'\x02' + b'\x02\x00\x02zz',
        'devices_and_sub': b'\x00' + name(b'NUL') + b'\x01' + b'\x00' + name(b'sub\\inner.dat') + b'\x02'
                           + b'\x05\x00\x02\x10' + b'\x02\x00\x04more',
        'links_inside': b'\x00' + name(b'in.lnk') + b'\x02' + b'\x03\x00\x40'
                        + b'\x00' + name(b'SUB\\UP.LNK') + b'\x00' + b'\x00' + name(b'down\\inner.dat') + b'\x00'
                        + b'\x01' + name(b'MAKE.LNK') + b'\x00' + b'\x02\x02\x03new',
        'links_out_and_loops': b'\x00' + name(b'ABS\\SECRET.TXT') + b'\x00' + b'\x01' + name(b'via.lnk') + b'\x00'
                               + b'\x00' + name(b'LOOP') + b'\x02' + b'\x00' + name(b'Sub\\Back.lnk') + b'\x00',
    }

    out['fuzz_renderer'] = renderer_seeds(crunched(build, 'vorledox/frame_screen.cpp'))

    out['fuzz_terminal_input'] = {
        'keys': b'\x03' + b'\x1b[A\x1b[B\x1bOP\x1b[15~\x1b[1;5C\x1bx' + 'é'.encode() + b'\r\x7f',
        'mouse': b'\x01' + b'\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;3;3M\x1b[<65;3;3M',
        'runaway': b'\x06' + b'\x1b[' + b'1;' * 40 + b'~',
    }
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: fuzz/make_seeds.py BUILD_DIR')
    for target, files in seeds(sys.argv[1]).items():
        d = os.path.join(HERE, 'corpus', target)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        for n, data in files.items():
            with open(os.path.join(d, n), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
