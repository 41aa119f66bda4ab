// Importing from any page: the proxies an HTML table page, a JSON API dump and a forum post hold (the
// fixtures in tests/host/fixtures, written for these tests), exactly those; the ways one proxy is written;
// what tells a plain list from a page; the reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakeProxies.h"
#include "service/sources/fetchSource.h"
#include "service/sources/importCommand.h"
#include "service/sources/pageHarvest.h"
#include "service/sources/proxyList.h"
#include "service_testing.h"

namespace {

// "address:port scheme user/password", the parts a source named.
std::string described(const NewProxy& proxy) {
  std::string text = proxy.address + ":" + std::to_string(proxy.port);
  if (proxy.scheme) text += " " + std::string(protocolName(static_cast<ProtocolBit>(proxy.scheme)));
  if (!proxy.username.empty() || !proxy.password.empty()) text += " " + proxy.username + "/" + proxy.password;
  return text;
}

std::vector<std::string> described(const std::vector<NewProxy>& proxies) {
  std::vector<std::string> result;
  for (const NewProxy& proxy : proxies) result.push_back(described(proxy));
  return result;
}

std::string fixturePath(const std::string& name) {
  return (sourceFolder() / "tests" / "host" / "fixtures" / name).string();
}

std::string fixture(const std::string& name) {
  SourceContent content = readSource(fixturePath(name));
  EXPECT_TRUE(content.ok) << name << ": " << content.error;
  return content.content;
}

const AddressRule kFromWeb{.fromWeb = true};

TEST(ServicePageImport, AProxyListSitesTablePageYieldsItsRowsAndNothingOfItsScriptsAdsOrLinks) {
  std::string page = fixture("proxy-site.html");
  ASSERT_TRUE(isPage(page));
  // 23 rows; the proxy of the day above the table is its first row again; 0.0.0.0 and port 0 are no proxies.
  const std::vector<std::string> rows = {
      "51.158.68.133:8811 http",  "103.152.112.162:80 http",      "47.88.62.42:80",           "8.219.97.248:80 https",
      "20.205.61.143:8123 http",  "72.10.160.90:13847 socks4",    "98.162.25.16:4145 socks5", "184.178.172.5:15303",
      "117.250.3.58:8080 http",   "190.61.88.147:8080 http",      "192.168.1.20:3128 http",   "43.153.207.93:3128 http",
      "181.78.19.242:999 http",   "212.110.188.189:34411 socks5", "185.105.91.62:4444 http",  "36.91.98.115:8181 http",
      "154.65.39.7:80 http",      "103.49.202.252:80 https",      "174.138.54.65:3128 http",  "5.161.103.41:88 socks4",
      "200.25.254.193:54240 http"};
  PageHarvest local = harvestPage(page, nullptr);
  EXPECT_EQ(described(local.proxies), rows);
  EXPECT_EQ(local.summary(),
            "found 21 (html table rows 20, inline 1; 1 repeat left out), skipped 2: 1 refused address, 1 bad port");
  EXPECT_EQ(local.namedSkips, (std::vector<std::string>{"0.0.0.0:80: 0.0.0.0 (this network): never imported",
                                                        "159.203.61.169:0: bad port"}));

  // From the web the private address is refused too.
  PageHarvest web = harvestPage(page, nullptr, kFromWeb);
  std::vector<std::string> public_rows = rows;
  std::erase(public_rows, "192.168.1.20:3128 http");
  EXPECT_EQ(described(web.proxies), public_rows);
  EXPECT_EQ(web.summary(),
            "found 20 (html table rows 19, inline 1; 1 repeat left out), skipped 3: 2 refused addresses, 1 bad port");
}

TEST(ServicePageImport, AJsonApiDumpYieldsItsObjectsWithTheirProtocolsAndCredentialsAndTheProxiesInItsStrings) {
  std::string dump = fixture("proxy-api.json");
  ASSERT_TRUE(isPage(dump));
  PageHarvest harvest = harvestPage(dump, nullptr, kFromWeb);
  // Several protocols named leave the protocol to the check; a gateway by host name is no address.
  EXPECT_EQ(described(harvest.proxies),
            (std::vector<std::string>{"139.162.78.109:3128 http", "185.217.143.96:80", "68.71.249.153:48606 socks4",
                                      "192.111.139.163:19404", "103.83.232.122:80 http", "94.130.54.171:7592 socks5",
                                      "47.243.95.228:10080 socks5 meadow-user7/Xp4:w@rd!",
                                      "146.190.96.124:1080 socks5 relay+one/s3cr:ta"}));
  EXPECT_EQ(harvest.summary(),
            "found 8 (json objects 7, inline 1; 1 repeat left out), skipped 2: 1 bad address, 1 bad port");
  EXPECT_EQ(harvest.namedSkips,
            (std::vector<std::string>{"256.12.4.1:8080: bad address", "161.35.70.249:65536: bad port"}));
}

TEST(ServicePageImport, AForumPostYieldsTheProxiesInItsProseAndCodeWithTheirSchemesAndCredentials) {
  std::string post = fixture("forum-post.html");
  PageHarvest harvest = harvestPage(post, nullptr, kFromWeb);
  EXPECT_EQ(described(harvest.proxies),
            (std::vector<std::string>{
                "62.171.160.151:3128", "149.28.131.163:9090", "45.61.187.67:4007", "37.120.133.137:3128",
                "93.157.248.108:88", "4.159.28.241:3128", "178.128.113.118:23128", "72.195.34.58:4145 socks5",
                "98.175.31.195:4145 socks4", "192.252.208.70:14282 socks5", "104.37.135.145:4145 socks4",
                "83.229.73.175:1080 socks5 kestrel/Tr0ub4dor&3", "88.198.24.108:8080 nettink/correct-horse-battery",
                "139.59.88.145:8888 http guest/guest", "209.97.150.167:8080"}));
  // The router's page, the FTP mirror, DNS servers and versions are no proxies; a typo and a port too
  // large are reported.
  EXPECT_EQ(harvest.summary(), "found 15 (inline 15; 2 repeats left out), skipped 2: 1 bad address, 1 bad port");
  EXPECT_EQ(harvest.namedSkips,
            (std::vector<std::string>{"300.1.2.3:80: bad address", "51.75.206.209:80800: bad port"}));
}

// Through the import command from a loopback web server: the report, the store, the region database.
TEST(ServicePageImport, ImportsAPageFromTheWebAndSaysWhatItFoundAndSkipped) {
  const std::string site = fixture("proxy-site.html");
  const std::string post = fixture("forum-post.html");
  LoopbackServer server([&](const HttpRequest& request) {
    const std::string& body = request.target == "/list.html" ? site : post;
    return HttpAnswer{200, "text/html", std::make_shared<const std::string>(body), {}};
  });
  std::optional<IpRegionDb> regions = loadIpRegionDb(regionDbPath());
  std::unique_ptr<PoolStore> store = openStore(":memory:");
  Captured out;
  Captured errors;
  const std::string list = server.url("/list.html");
  EXPECT_TRUE(importSource(*store, list, regions ? &*regions : nullptr, out.file, errors.file));
  EXPECT_EQ(out.text(), list +
                            ": found 20 (html table rows 19, inline 1; 1 repeat left out), skipped 3: 2 refused "
                            "addresses, 1 bad port\n" +
                            list + ": added 20, merged 0, skipped 3\n");
  EXPECT_EQ(errors.text(), list + ": 0.0.0.0:80: 0.0.0.0 (this network): never imported\n" + list +
                               ": 192.168.1.20:3128: 192.168.1.20 (private): refused from a web source "
                               "(--allow-private takes it)\n" +
                               list + ": 159.203.61.169:0: bad port\n");
  std::vector<StoredProxy> stored = store->all();
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_EQ(stored[3].address, "8.219.97.248");
  EXPECT_EQ(stored[3].scheme, kHttps);
  if (regions) {
    EXPECT_NE(stored[3].carrier + stored[3].province + stored[3].city, "") << "located";
  }

  const std::string forum = server.url("/forum.html");
  ASSERT_TRUE(importQuietly(*store, forum));
  stored = store->all();
  ASSERT_EQ(stored.size(), 35u);
  auto paid = std::find_if(stored.begin(), stored.end(), [](const StoredProxy& p) { return p.port == 1080; });
  ASSERT_NE(paid, stored.end());
  EXPECT_EQ(paid->address, "83.229.73.175");
  EXPECT_EQ(paid->scheme, kSocks5);
  EXPECT_EQ(paid->username, "kestrel");
  EXPECT_EQ(paid->password, "Tr0ub4dor&3");
  EXPECT_EQ(paid->source, forum);
}

TEST(ServicePageImport, ReadsAsAPlainListWhatMostlyHasItsLinesAndAsAPageWhatDoesNot) {
  // Plain lists, bad lines and all: read line by line as before, each bad line reported by number.
  for (std::string list : {"1.45.3.7:8080\n1.45.3.7:8080\nnonsense\n27.109.124.1:3128\n",
                           "\xEF\xBB\xBF# mine\n\n113.0.2.0/30 18186 x y\n1.2.3.4:80 fast\n",
                           "socks5://u:p@1.2.3.4:1080\n1.2.3.5:80:u:p\nu:p@1.2.3.6:80\n", "# nothing yet\n", ""}) {
    EXPECT_FALSE(isPage(list)) << list;
  }
  // Pages: markup or JSON from the first character on, or prose with proxies here and there.
  for (std::string page : {"<html><body>1.2.3.4:80</body></html>", " \r\n<tr><td>1.2.3.4</td><td>80</td></tr>",
                           "\xEF\xBB\xBF{\"ip\": \"1.2.3.4\", \"port\": 80}", "[\"1.2.3.4:80\"]",
                           "Fresh today:\n1.2.3.4:80 fast\n5.6.7.8:3128 slow\nEnjoy!\n"}) {
    EXPECT_TRUE(isPage(page)) << page;
  }
  PageHarvest prose = harvestPage("Fresh today:\n1.2.3.4:80 fast\n5.6.7.8:3128 slow\nEnjoy!\n", nullptr);
  EXPECT_EQ(described(prose.proxies), (std::vector<std::string>{"1.2.3.4:80", "5.6.7.8:3128"}));
}

TEST(ServiceImport, ReadsEveryWayOfWritingOneProxyOnAPlainListsLine) {
  ProxyList list = parseProxyList(
      "1.45.3.7:8080\n"
      "socks5://alice:s%40cret@1.45.3.8:1080\n"
      "SOCKS5H://1.45.3.9:1081/\n"
      "https://1.45.3.10:443\n"
      "1.45.3.11:3128:bob:pa:ss\n"
      "carol@1.45.3.12:8000\n"
      "ftp://1.45.3.13:21\n"
      "1.45.3.14:80:dave\n"
      "socks4://1.45.3.15\n"
      "socks4a://10.1.2.3:1080\n"
      "http://1.45.3.16:99999\n",
      nullptr, kFromWeb);
  EXPECT_EQ(described(list.proxies),
            (std::vector<std::string>{"1.45.3.7:8080", "1.45.3.8:1080 socks5 alice/s@cret", "1.45.3.9:1081 socks5",
                                      "1.45.3.10:443 https", "1.45.3.11:3128 bob/pa:ss", "1.45.3.12:8000 carol/"}));
  EXPECT_EQ(
      list.problems,
      (std::vector<std::string>{
          "line 7: unknown scheme", "line 8: bad credentials (address:port:user:pass)", "line 9: bad port",
          "line 10: 10.1.2.3 (private): refused from a web source (--allow-private takes it)", "line 11: bad port"}));
}

TEST(ServicePageImport, FindsProxiesWrittenInlineButNotLinksOtherSchemesOrOtherNumbers) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"see 1.2.3.4:8080.", {"1.2.3.4:8080"}},
      {"(1.2.3.4:8080:alice:secret).", {"1.2.3.4:8080 alice/secret"}},
      {"user%40mail:p%3Ass@5.6.7.8:3128, next", {"5.6.7.8:3128 user@mail/p:ss"}},
      {"http://1.2.3.4:8080/ is it", {"1.2.3.4:8080 http"}},
      {"socks5://[1.2.3.4]:1080 or socks5://1.2.3.4:1080", {"1.2.3.4:1080 socks5"}},
      {"the panel http://1.2.3.4:8080/admin", {}},
      {"ftp://1.2.3.4:21 and gopher://1.2.3.5:70", {}},
      {"version 1.2.3.4.5:80, 1.2.3.4567:80, 12:30, 8.8.8.8 and 1.2.3:80", {}},
      {"1.2.3.4&#58;80 and 5.6.<span>7.8</span>:81 and 9.9.9.9<br>:82", {"1.2.3.4:80", "5.6.7.8:81"}},
      {"<td>1.2.3.4</td><td>8080</td> then <b>1.2.3.5</b> <i>8080</i>", {"1.2.3.4:8080"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(described(harvestPage("<p>" + text + "</p>", nullptr).proxies), expected) << text;
  }
  PageHarvest numbers = harvestPage("<p>911.2.3.4:80 and 1.2.3.4:123456 and 1.2.3.4:0</p>", nullptr);
  EXPECT_TRUE(numbers.proxies.empty());
  EXPECT_EQ(numbers.summary(), "found 0, skipped 3: 1 bad address, 2 bad ports");
}

TEST(ServicePageImport, ReadsTablesByTheirHeaderRowOrByWhatTheirCellsHold) {
  // Columns in an unusual order, named by the header; credentials in columns of their own.
  PageHarvest named = harvestPage(
      "<table><tr><th>Port</th><th>Type</th><th>Login</th><th>Password</th><th>Host</th></tr>"
      "<tr><td>1080</td><td>socks5</td><td>eve</td><td>p w</td><td>1.2.3.4</td></tr>"
      "<tr><td>8080</td><td>http</td><td></td><td></td><td> 1.2.3.5 </td></tr></table>",
      nullptr);
  EXPECT_EQ(described(named.proxies), (std::vector<std::string>{"1.2.3.4:1080 socks5 eve/p w", "1.2.3.5:8080 http"}));
  // No header, cells not closed (as HTML allows), a row number first; a cell holding address:port takes
  // the row's protocol; a port that is not a number is no proxy.
  PageHarvest bare = harvestPage(
      "<table><tr><td>1<td>1.2.3.6<td>3128<td>HTTPS<td>US"
      "<tr><td>2<td>1.2.3.7:1081<td>SOCKS5"
      "<tr><td>3<td>1.2.3.8<td><img src=port.png></table>",
      nullptr);
  EXPECT_EQ(described(bare.proxies), (std::vector<std::string>{"1.2.3.6:3128 https", "1.2.3.7:1081 socks5"}));
  EXPECT_EQ(bare.summary(), "found 2 (html table rows 1, inline 1)");
  // A table inside a cell keeps its rows to itself.
  PageHarvest nested = harvestPage(
      "<table><tr><td><table><tr><td>1.2.3.9</td><td>80</td></tr></table></td><td>9999</td></tr></table>", nullptr);
  EXPECT_EQ(described(nested.proxies), (std::vector<std::string>{"1.2.3.9:80"}));
}

TEST(ServicePageImport, ReadsBrokenJsonAsTextAndSurvivesHostileInput) {
  // Broken half-way: the fields are not read, the inline proxy in a string is.
  PageHarvest broken = harvestPage("{\"ip\": \"1.2.3.4\", \"port\": 80, \"proxy\": \"5.6.7.8:81\"", nullptr);
  EXPECT_EQ(described(broken.proxies), (std::vector<std::string>{"5.6.7.8:81"}));
  EXPECT_EQ(broken.summary(), "found 1 (inline 1; not well-formed JSON: read as text)");
  // Nesting deeper than anyone writes is walked, not looked into; what is above it still counts.
  const std::size_t depth = 200000;
  std::string deep = "[{\"ip\":\"1.2.3.4\",\"port\":80}," + std::string(depth, '[') +
                     "{\"ip\":\"5.6.7.8\",\"port\":80}" + std::string(depth, ']') + "]";
  EXPECT_EQ(described(harvestPage(deep, nullptr).proxies), (std::vector<std::string>{"1.2.3.4:80"}));
  // Tables nested as deep: a row inside is still read.
  std::string tables;
  for (std::size_t at = 0; at < depth; ++at) tables += "<table>";
  EXPECT_EQ(described(harvestPage(tables + "<tr><td>1.2.3.4</td><td>80</td></tr>", nullptr).proxies),
            (std::vector<std::string>{"1.2.3.4:80"}));
  // Markup that never ends, and JSON in a script.
  const std::pair<std::string, std::size_t> unended[] = {{"<p>1.2.3.4:80</p><a href=\"never closed 5.6.7.8:80", 1},
                                                         {"<!-- 1.2.3.4:80", 0},
                                                         {"<script>1.2.3.4:80", 0},
                                                         {std::string(100000, '<') + "1.2.3.4:80", 1},
                                                         {std::string(4000000, '&') + "1.2.3.4:80", 1},
                                                         {std::string(4000000, '@') + "1.2.3.4:80", 1}};
  for (const auto& [page, found] : unended) {
    EXPECT_EQ(harvestPage(page, nullptr).proxies.size(), found) << page.substr(0, 40);
  }
  PageHarvest script = harvestPage(
      "<script type=\"application/json\">{\"list\":[{\"host\":\"1.2.3.4\",\"port\":\"3128\",\"scheme\":\"socks4\"}]}"
      "</script><script>var p = {\"ip\":\"5.6.7.8\",\"port\":80};</script>",
      nullptr);
  EXPECT_EQ(described(script.proxies), (std::vector<std::string>{"1.2.3.4:3128 socks4"}));
}

}  // namespace
