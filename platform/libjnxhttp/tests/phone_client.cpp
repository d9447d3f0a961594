/*
 * Sends HTTP requests for the tests, with libcurl for well-formed ones and plain loopback sockets
 * for exact bytes. Each request method of Client makes its own curl handle, sets where the body
 * goes and what is posted, and leaves the common options and the transfer to Perform. Perform
 * fills in the result code, status and headers; the body is added afterwards or goes to a file.
 * The raw functions let a test send a cut or malformed request.
 */
#include "phone_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace phone {

namespace {

size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// fwrite counts items, so the product is the bytes stored. Fewer than curl handed over makes it
// end the transfer with a write error.
size_t ToFile(char* data, size_t size, size_t n, void* out) {
  return fwrite(data, size, n, static_cast<FILE*>(out)) * size;
}

// curl calls this once per header line. "Content-Type: text/html" is stored as "content-type" with
// "text/html", so lookups need lower case. A status line such as "HTTP/1.1 200 OK" has no colon
// and is skipped; of repeated headers the last one stays.
size_t HeaderLine(char* data, size_t size, size_t n, void* out) {
  std::string line(data, size * n);
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * n;
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Gives up silently on an error, so a caller notices only by the answer. MSG_NOSIGNAL keeps a
// connection closed by the server from killing the test with SIGPIPE.
void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

Reply Client::Perform(CURL* curl, const std::string& target) const {
  Reply reply;
  std::string url = base_ + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  // Ignores proxy settings from the environment, so that requests go straight to the server.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (!interface_.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, interface_.c_str());
  reply.code = curl_easy_perform(curl);
  // The status stays 0 when no response arrived; reply.code then tells why.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

Reply Client::Get(const std::string& target) const {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  Reply reply = Perform(curl, target);
  reply.body = body;
  curl_easy_cleanup(curl);
  return reply;
}

Reply Client::PostForm(const std::string& target, const std::string& form) const {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // curl does not copy this text, so form has to live until Perform returns. The explicit size
  // lets a body contain NUL bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
  Reply reply = Perform(curl, target);
  reply.body = body;
  curl_easy_cleanup(curl);
  return reply;
}

Reply Client::PostMultipart(const std::string& target, const std::vector<Part>& parts) const {
  CURL* curl = curl_easy_init();
  curl_mime* mime = curl_mime_init(curl);
  for (const Part& p : parts) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, p.name.c_str());
    curl_mime_data(part, p.value.data(), p.value.size());
    // The file name is what makes this a file part; without one it is sent as a plain text field.
    if (!p.filename.empty()) curl_mime_filename(part, p.filename.c_str());
  }
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  Reply reply = Perform(curl, target);
  reply.body = body;
  // The handle still refers to the mime data, so it is cleaned up first.
  curl_easy_cleanup(curl);
  curl_mime_free(mime);
  return reply;
}

Reply Client::GetToFile(const std::string& target, const std::string& host_path) const {
  FILE* out = fopen(host_path.c_str(), "wb");
  // No request is made; the result looks like a failed write with status 0.
  if (!out) return Reply{CURLE_WRITE_ERROR, 0, "", {}};
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
  Reply reply = Perform(curl, target);
  curl_easy_cleanup(curl);
  fclose(out);
  return reply;
}

std::string RawExchange(int port, const std::string& bytes) {
  int fd = Connect(port);
  if (fd < 0) return "";
  SendAll(fd, bytes);
  // Ends only the sending side: the server sees the end of the input, and its answer can still be
  // read.
  shutdown(fd, SHUT_WR);
  std::string answer;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    struct pollfd p = {fd, POLLIN, 0};
    // Waiting in steps of a second lets the loop check its 30 s limit even if the server stays
    // silent. What arrived until then is returned.
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  close(fd);
  return answer;
}

// Leaves the connection open in both directions, so the server may still expect more bytes. The
// caller owns the descriptor and closes it; -1 means no connection.
int RawSend(int port, const std::string& bytes) {
  int fd = Connect(port);
  if (fd >= 0) SendAll(fd, bytes);
  return fd;
}

int PortOf(const std::string& address) {
  // The last colon is taken, since an IPv6 address has its own: "[::1]:8080" gives 8080. Without a
  // colon the port is 0.
  size_t colon = address.rfind(':');
  return colon == std::string::npos ? 0 : atoi(address.c_str() + colon + 1);
}

}  // namespace phone
