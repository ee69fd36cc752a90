// The digests of APOP and CRAM-MD5 against the examples of their RFCs (and RFC 1321 and
// RFC 2202 for MD5 and HMAC-MD5 themselves), on whichever implementation the build uses.
#include "mail/digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Digest, Md5) {
    EXPECT_EQ(mail::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(mail::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // APOP (RFC 1939): the greeting's timestamp followed by the password.
    EXPECT_EQ(mail::Md5Hex("<1896.697170952@dbc.mtview.ca.us>tanstaaf"),
              "c4c9334bac560ecc979e58001b3e22fb");
}

TEST(Digest, HmacMd5) {
    // CRAM-MD5 (RFC 2195).
    EXPECT_EQ(mail::HmacMd5Hex("tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(mail::HmacMd5Hex("Jefe", "what do ya want for nothing?"),
              "750c783e6ab0b503eaa86e310a5db738");
    // A key longer than MD5's block is hashed first.
    EXPECT_EQ(mail::HmacMd5Hex(std::string(80, '\xAA'),
                               "Test Using Larger Than Block-Size Key - Hash Key First"),
              "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
}

}  // namespace
