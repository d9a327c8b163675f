/*
 * Builds and reads little-endian fields byte by byte, so the results do not depend on the host's
 * byte order. Each wider field is two narrower halves, low half first.
 */
#include "wave/FileUtils.h"

std::string TFile::ReadString(size_t Count) {
  std::string Text(Count, '\0');
  if (Count > 0) ReadBuffer(Text.data(), Count);
  return Text;
}

uint16_t TFile::ReadUInt16() {
  uint8_t b[2];
  ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t TFile::ReadUInt32() {
  uint8_t b[4];
  ReadBuffer(b, 4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

uint64_t TFile::ReadUInt64() {
  // Low is read in its own statement because the operands of | are unsequenced, and the two halves
  // must be read in file order.
  const uint64_t Low = ReadUInt32();
  return Low | uint64_t{ReadUInt32()} << 32;
}

void THeaderBytes::WriteUInt16(uint16_t Value) {
  Bytes.push_back(static_cast<char>(Value & 0xFF));
  Bytes.push_back(static_cast<char>(Value >> 8));
}

void THeaderBytes::WriteUInt32(uint32_t Value) {
  WriteUInt16(static_cast<uint16_t>(Value));
  WriteUInt16(static_cast<uint16_t>(Value >> 16));
}

void THeaderBytes::WriteUInt64(uint64_t Value) {
  WriteUInt32(static_cast<uint32_t>(Value));
  WriteUInt32(static_cast<uint32_t>(Value >> 32));
}
