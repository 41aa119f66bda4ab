#pragma once
// The ways a source writes one proxy:
//   address:port                               1.45.3.7:8080
//   address:port:user:pass                     1.45.3.7:8080:alice:s3cret (user and password as written)
//   scheme://[user:pass@]address:port[/]       socks5://alice:s%40cret@1.45.3.7:1080 (user and password
//   user:pass@address:port                     percent-decoded)
// Reading one whole word (a plain list's line) and finding every such proxy inside any text (a page).
// Only the shape is read here; whether the address and port are usable is the import's question.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/store/proxyKinds.h"

// One proxy as the source wrote it.
struct ProxyForm {
  std::string address;  // as written: a dotted quad in shape, maybe not a valid address
  std::string port;     // as written: digits in shape, maybe out of range
  ProtocolSet scheme = 0;
  std::string username;
  std::string password;
};

// Where on a page a proxy was found, for the import's report.
enum class FoundIn { tableRow, jsonObject, inlineText };

using FoundProxy = std::function<void(ProxyForm& form, FoundIn where)>;

// Calls `word` with each run of ASCII letters and digits in `text`, in order.
void forEachWord(std::string_view text, const std::function<void(std::string_view word)>& word);

// The protocol a scheme names, in any case: http, https, socks4 and socks4a, socks5 and socks5h.
std::optional<ProtocolBit> schemeNamed(std::string_view name);

// The one protocol a text names among its words ("HTTP", "socks5", "SOCKS4 / SOCKS5"): 0 when it names
// none or several, which leaves it to the check.
ProtocolSet protocolOfText(std::string_view text);

// Reads `word` as one proxy. The reason it is none ("unknown scheme", "bad address", "bad port"), or empty.
std::string readProxyWord(std::string_view word, ProxyForm& form);

// Calls `found` with each proxy written inline in `text` (prose, a code block, a cell, a JSON string),
// in order. A scheme this service does not use ("ftp://…") and a link with a path after the port
// ("http://1.2.3.4:8080/admin") are not proxies. Linear in the text.
void findInlineProxies(std::string_view text, FoundIn where, const FoundProxy& found);
