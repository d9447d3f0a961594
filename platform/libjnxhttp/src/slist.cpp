// Lists of texts by handle. Handles are numbers that this process handed
// out, so a handle from elsewhere (a message, a freed list) finds nothing.
#include <map>
#include <mutex>
#include <string>
#include <deque>

#include "libjnxhttp/libjnxhttp.h"

namespace {

std::mutex g_mutex;
// A deque keeps the texts in place while the list grows.
std::map<int32_t, std::deque<std::string>> g_lists;
int32_t g_next = 0;

}  // namespace

int32_t slist_new(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  do {
    g_next = g_next == INT32_MAX ? 1 : g_next + 1;
  } while (g_lists.count(g_next));
  g_lists[g_next];
  return g_next;
}

int slist_add(int32_t list, const char* text) {
  if (!text) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_lists.find(list);
  if (it == g_lists.end()) return 0;
  it->second.emplace_back(text);
  return 1;
}

const char* slist_get(int32_t list, int index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_lists.find(list);
  if (it == g_lists.end() || index < 0 || size_t(index) >= it->second.size()) return nullptr;
  return it->second[size_t(index)].c_str();
}

void slist_free(int32_t list) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lists.erase(list);
}
