/*
 * Compares Md5::HexDigest with known digests as exact text, so the hex digits must be lower case.
 */
#include <gtest/gtest.h>

#include <string>

#include "pop3/Md5.h"

// Padding adds one byte and an 8-byte length to 64-byte blocks: 55 + 1 + 8 = 64 just fits one
// block, 56 spills into a second, and 64 fills a block and leaves the padding one of its own.
TEST(Md5, RfcTestSuite) {
  // The test suite of RFC 1321, appendix A.5, plus block-boundary lengths.
  const struct {
    std::string Input;
    const char* Digest;
  } Cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Md5::HexDigest(C.Input), C.Digest) << "length " << C.Input.size();
}

// The explicit length 6 keeps the bytes after the NUL, where a plain literal would end after the
// first byte.
TEST(Md5, BytesAboveAsciiAndNul) {
  // Checked with coreutils md5sum.
  EXPECT_EQ(Md5::HexDigest(std::string("\xff\x00\x80 \xe0\xf2", 6)), "5f4da5bf068f35082fe3845376c84aa0");
  EXPECT_EQ(Md5::HexDigest("<1896.697170952@dbc.mtview.ca.us>tanstaafl"), "a6f0dd348916c9ee9539661f94c75203");
}
