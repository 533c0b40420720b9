#include <gtest/gtest.h>

#include <cstdlib>

#include "app/update/ServiceUrl.h"

namespace morvanta {
namespace {

TEST(ServiceUrlTest, OnlyAbsoluteHttpsAddressesPass) {
  const struct {
    juce::String text;
    bool plain;     // without the loopback allowance
    bool loopback;  // with it
  } cases[] = {
      {"https://host/path", true, true},
      {"https://host:8443/u", true, true},
      {"https://updates.example.org/check?channel=stable", true, true},
      {"HTTPS://Host.Example/u", true, true},
      {"", false, false},
      {"/relative/path", false, false},
      {"updates.example.org/check", false, false},
      {"//host/path", false, false},
      {"http://host", false, false},
      {"file:///etc/passwd", false, false},
      {"ftp://host/file", false, false},
      {"data:text/plain,hello", false, false},
      {"https://a:b@host/", false, false},
      {"https://a@host/", false, false},
      {"https:// host/", false, false},
      {"https://host/a b", false, false},
      {"https://host/\tx", false, false},
      {"https://host/x\n", false, false},
      {"https://host/\x7f", false, false},
      {"https://host\\@evil/", false, false},
      {"https://host:0/", false, false},
      {"https://host:99999/", false, false},
      {"https://host:/", false, false},
      {"https:///path", false, false},
      {"https://ho_st/", false, false},
      {"https://host/" + juce::String::repeatedString("a", 2035), true, true},  // 2048 characters
      {"https://host/" + juce::String::repeatedString("a", 2036), false, false},
      {"http://127.0.0.1:8080/check", false, true},
      {"http://127.0.0.1/check", false, true},
      {"http://localhost/check", false, false},
      {"http://10.0.0.1/check", false, false},
      {"http://127.0.0.2/check", false, false},
      {"http://127.0.0.1@evil/check", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substring(0, 60));
    EXPECT_EQ(checkServiceUrl(c.text, false).wasOk(), c.plain) << checkServiceUrl(c.text, false).getErrorMessage();
    EXPECT_EQ(checkServiceUrl(c.text, true).wasOk(), c.loopback);
  }
  EXPECT_EQ(juce::String("https://host/" + juce::String::repeatedString("a", 2035)).length(), 2048);
  const juce::String control = juce::String("https://host/") + juce::String::charToString(0x85);
  EXPECT_FALSE(checkServiceUrl(control, true).wasOk()) << "C1 control characters too";
}

TEST(ServiceUrlTest, TheHostIsTheAuthorityWithoutThePort) {
  EXPECT_EQ(serviceUrlHost("https://Updates.Example.org:8443/a?b"), "updates.example.org");
  EXPECT_EQ(serviceUrlHost("http://127.0.0.1:5/x"), "127.0.0.1");
  EXPECT_EQ(serviceUrlHost("https://host#frag"), "host");
  EXPECT_EQ(serviceUrlHost("not an address"), "");
}

TEST(ServiceUrlTest, TheAllowanceComesFromTheEnvironmentAndIsAnnouncedOnce) {
  ::unsetenv("MORVANTA_TEST_LOOPBACK_HTTP");
  EXPECT_FALSE(loopbackHttpAllowedByEnvironment());
  ::setenv("MORVANTA_TEST_LOOPBACK_HTTP", "yes", 1);
  EXPECT_FALSE(loopbackHttpAllowedByEnvironment()) << "only 1 counts";
  ::setenv("MORVANTA_TEST_LOOPBACK_HTTP", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loopbackHttpAllowedByEnvironment());
  EXPECT_TRUE(loopbackHttpAllowedByEnvironment());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Update check: test-only loopback HTTP allowed\n");
  ::unsetenv("MORVANTA_TEST_LOOPBACK_HTTP");
}

}  // namespace
}  // namespace morvanta
