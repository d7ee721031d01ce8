#include "IcyHeaders.h"
#include "MyProxyUtil.h"

#include <cstdlib>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

struct Prefs : PreferencesReader
{
    Dictionary values;
    Value getPrefsForKey(std::string_view key) const override { return values.get(key); }
};

} // namespace

TEST(IcyHeadersTest, NamesIgnoreCaseAndValuesLoseTheirRealLineEnd)
{
    struct Case
    {
        const char* line;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"icy-metaint:16000\r\n", "icy-metaint", "16000"},
        {"Icy-MetaInt: 8192\n", "icy-metaint", "8192"},
        {"ICY-NAME:\tJazz FM \t\r\n", "icy-name", "Jazz FM"},
        {"icy-name:x", "icy-name", "x"},
        {"icy-genre:\r\n", "icy-genre", ""},
        {"icy-name:Caf\xE9 Radio\r\n", "icy-name", "Caf\xC3\xA9 Radio"}, // ISO 8859-1 on the wire
        {"icy-name:Caf\xC3\xA9\r\n", "icy-name", "Caf\xC3\xA9"},
        {"Content-Length: 1234\r\n", "content-length", "1234"},
    };
    for (const auto& c : cases) {
        const auto header = parseHeaderLine(c.line);
        ASSERT_TRUE(header) << c.line;
        EXPECT_EQ(header->name, c.name);
        EXPECT_EQ(header->value, c.value);
    }
    for (const char* notHeader :
         {"ICY 200 OK\r\n", "HTTP/1.0 200 OK\r\n", "\r\n", "no colon\r\n", ":x"})
        EXPECT_FALSE(parseHeaderLine(notHeader)) << notHeader;
}

TEST(IcyHeadersTest, OnlySaneMetadataIntervalsAreAccepted)
{
    EXPECT_EQ(validMetaint("1"), 1);
    EXPECT_EQ(validMetaint("16000"), 16000);
    EXPECT_EQ(validMetaint("65536"), 65536);
    for (const char* bad :
         {"0", "-5", "65537", "4294967296", "99999999999999999999", "abc", "", "12x"})
        EXPECT_FALSE(validMetaint(bad)) << bad;
    EXPECT_EQ(leadingInteger("128"), 128);
    EXPECT_EQ(leadingInteger(" 128,128"), 128);
    EXPECT_FALSE(leadingInteger("fast"));
}

TEST(MyProxyUtilTest, ThePreferencesProxyWinsAndItsPortIsCutTo16Bits)
{
    Prefs prefs;
    prefs.values = Dictionary{{"useproxy", true}, {"proxyhost", "proxy.lan"}, {"proxyport", 70000}};
    EXPECT_EQ(MyProxyUtil::getOrvantaProxy(prefs), "proxy.lan:4464");
    prefs.values.set("proxyhost", "");
    EXPECT_EQ(MyProxyUtil::getOrvantaProxy(prefs), ":4464");

    ::setenv("http_proxy", "http://127.0.0.1:3128/", 1);
    prefs.values.set("useproxy", false);
    EXPECT_EQ(MyProxyUtil::getOrvantaProxy(prefs), "127.0.0.1:3128");
    ::unsetenv("http_proxy");
}

TEST(MyProxyUtilTest, TheEnvironmentsProxyAddressesAreReduced)
{
    struct Case
    {
        const char* url;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"http://proxy:3128", "proxy:3128"},
        {"http://user:secret@proxy:8080/", "proxy:8080"},
        {"proxy.example", "proxy.example:80"},
        {"[::1]:3128", "[::1]:3128"},
        {"http://[::1]/", "[::1]:80"},
        {"", std::nullopt},
        {"http://", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyProxyUtil::hostAndPortFromProxyUrl(c.url), c.expected) << c.url;

    ::unsetenv("http_proxy");
    ::setenv("HTTP_PROXY", "http://10.0.0.1:8000", 1);
    EXPECT_EQ(MyProxyUtil::getSCFProxyHTTP(), "10.0.0.1:8000");
    ::unsetenv("HTTP_PROXY");
}

TEST(MyProxyUtilTest, TheDesktopsAnswerIsAskedPerAddressAndItsFirstUsableChoiceTaken)
{
    // Through libproxy: the environment's proxy with its exceptions.
    ::setenv("http_proxy", "http://10.0.0.2:3128", 1);
    ::setenv("no_proxy", "radio.lan", 1);
    EXPECT_EQ(MyProxyUtil::getSCFProxyHTTP("http://stream.example.org/live"), "10.0.0.2:3128");
    EXPECT_EQ(MyProxyUtil::getSCFProxyHTTP("http://radio.lan:8000/live"), std::nullopt);
    ::unsetenv("no_proxy");
    ::unsetenv("http_proxy");
    EXPECT_EQ(MyProxyUtil::getSCFProxyHTTP("http://stream.example.org/live"), std::nullopt);

    using Answer = std::vector<std::string>;
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer({"direct://"}), std::nullopt);
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer(Answer{"http://p:8080", "direct://"}), "p:8080");
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer(Answer{"socks://s:1080"}), "socks5h://s:1080");
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer(Answer{"socks4://s:1080"}), "socks4a://s:1080");
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer(Answer{"ftp://f:21", "http://p:3128"}), "p:3128")
        << "a choice libcurl cannot use is passed over";
    EXPECT_EQ(MyProxyUtil::proxyFromSystemAnswer(Answer{"direct://", "http://p:3128"}),
              std::nullopt);
}
