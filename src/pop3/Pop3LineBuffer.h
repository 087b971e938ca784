// Pop3LineBuffer: what a POP3 client has received and not yet read, cut into
// lines at CR LF. Reception writes into the buffer's free room; a line
// longer than the buffer is gathered beside it until its CR LF comes.
#pragma once

#include <array>
#include <string>

class TPop3LineBuffer {
 public:
  static constexpr int Size = 4096;

  // Forgets every byte held and a long line begun; Release also gives the
  // long line's memory back.
  void Clear(bool Release = false);
  // Bytes held after the last line read, or a long line begun.
  bool HasUnread() const { return FStart < FLen || !FLongLine.empty(); }

  // The room for the next reception, after what is left has moved to the
  // front; the bytes go to Free() and Added counts them.
  int Room();
  char* Free() { return FBuffer.data() + FLen; }
  void Added(int Count);

  // The next whole line, without its CR LF, into Line: false when no
  // complete line is held (a full buffer without one then moves beside it
  // as the start of a long line, keeping a final CR back in case its LF
  // comes next). Every call reads the buffer afresh: the reader may
  // receive again, nested, between two lines.
  bool NextLine(std::string& Line);
  // What is left moves to the front.
  void Compact();

 private:
  int FLen = 0;
  // Where the next line starts: lines are cut out by moving this on, and
  // the rest moves to the front once per reception.
  int FStart = 0;
  // One byte more than the room, for a terminating zero.
  std::array<char, Size> FBuffer{};
  // The piece of a line longer than the buffer gathered so far.
  std::string FLongLine;
};
