// The phone in the server's tests: requests over loopback with libcurl, and
// raw bytes over a plain socket for requests that curl would not send.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

namespace phone {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

struct Part {
  std::string name;
  std::string value;     // a text part's value, or a file part's content
  std::string filename;  // set for a file part
};

class Client {
 public:
  // base: "http://127.0.0.1:41234".
  explicit Client(std::string base) : base_(std::move(base)) {}
  // The local address to send from ("127.0.0.2"), "" for the default.
  void SetInterface(const std::string& address) { interface_ = address; }

  Reply Get(const std::string& target) const;
  // A url-encoded body.
  Reply PostForm(const std::string& target, const std::string& body) const;
  Reply PostMultipart(const std::string& target, const std::vector<Part>& parts) const;
  // Downloads into a host file: the reply without body.
  Reply GetToFile(const std::string& target, const std::string& host_path) const;

  const std::string& base() const { return base_; }

 private:
  Reply Perform(CURL* curl, const std::string& target) const;
  std::string base_;
  std::string interface_;
};

// Sends bytes on a new connection to 127.0.0.1:port, shuts the sending side
// and gives everything the server answered before it closed (at most 30 s).
std::string RawExchange(int port, const std::string& bytes);
// Sends bytes on a new connection and leaves it open: the descriptor (the
// caller closes it to cut the request), or -1.
int RawSend(int port, const std::string& bytes);

// The host port of "127.0.0.1:41234".
int PortOf(const std::string& address);

}  // namespace phone
