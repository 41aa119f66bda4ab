#pragma once
// Reading a plain list of proxies to import. Two kinds of line, mixed freely in one text (UTF-8):
//   address:port                          e.g. 1.45.3.7:8080; region and carrier from the region database;
//                                         or one proxy written any other way proxyForm.h reads
//                                         (socks5://user:pass@1.45.3.7:1080, 1.45.3.7:8080:user:pass)
//   address port region carrier           the pool file's line (see poolFile.h), blocks included
// Blank lines and lines starting with "#" are ignored; a bad line is reported and skipped.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "service/sources/addressRule.h"
#include "service/sources/ipRegion.h"
#include "service/sources/poolFile.h"
#include "service/sources/proxyForm.h"
#include "service/store/poolStore.h"

struct ProxyList {
  std::vector<NewProxy> proxies;      // address:port lines in file order, then the pool lines in pool order
  std::vector<std::string> problems;  // "line 12: bad port", one per skipped line
};

// `regions` may be null (or know nothing): address:port entries then have no region or carrier. A
// line holding an address `rule` refuses is reported and skipped.
ProxyList parseProxyList(std::string_view utf8Text, const IpRegionDb* regions, const AddressRule& rule = {});

// parseProxyList a line at a time, for a list read in blocks and written as it is read: each entry of an
// address:port line goes to `take` as its line is read, each problem to `skip` in line order, and the pool
// lines' entries (pool order needs every line; kMaxPoolEntries bounds them) to `take` at finish().
class ProxyListReader {
 public:
  using Take = std::function<void(NewProxy&&)>;
  using Skip = std::function<void(const std::string&)>;
  ProxyListReader(const IpRegionDb* regions, const AddressRule& rule, Take take, Skip skip);
  // The next line, without its "\n".
  void line(std::string_view raw);
  void finish();

 private:
  const IpRegionDb* regions_;
  AddressRule rule_;
  Take take_;
  Skip skip_;
  PoolReader pool_;
  int number_ = 0;
};

// Checks a proxy as a source wrote it (its address, its port, then the address rule) and fills in the entry
// to store and the address in host order. The reason it is refused ("bad address", "bad port",
// "10.0.0.1 (private): refused from a web source (--allow-private takes it)"), or empty.
std::string acceptProxy(const ProxyForm& form, const AddressRule& rule, NewProxy& proxy, std::uint32_t& address);

// Fills in region and carrier from the database; an address it does not know keeps them empty.
void locate(NewProxy& proxy, std::uint32_t address, const IpRegionDb* regions);
