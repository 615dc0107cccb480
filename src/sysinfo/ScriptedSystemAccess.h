#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SystemAccess.h"

namespace orbel {

// A registry and launcher for tests: keys and values as scripted, every call recorded.
class ScriptedSystemAccess final : public SystemAccess {
 public:
  struct Value {
    std::uint32_t type = kTypeText;
    std::string bytes;  // exactly the bytes stored, terminator included when wanted
  };

  std::map<std::string, std::map<std::string, Value>> keys;   // key path -> value name -> value
  std::set<std::string> lockedKeys;                           // exist, but opening them is refused
  std::set<std::string> files;                                // normal files that exist
  std::set<std::string> launchable;                           // programs that start
  std::vector<std::pair<std::string, std::uint32_t>> opened;  // key path and access asked for
  std::vector<std::string> launched;
  int openKeys = 0;

  bool OpenKey(std::uint32_t root, const std::string& path, std::uint32_t access, Key& key) override {
    opened.emplace_back(path, access);
    if (root != kLocalMachine || lockedKeys.count(path) || !keys.count(path)) return false;
    keyByHandle_.push_back(path);
    key = keyByHandle_.size();
    ++openKeys;
    return true;
  }
  bool QueryValue(Key key, const std::string& name, std::uint32_t& type, std::uint8_t* buffer,
                  std::uint32_t& size) override {
    const auto& values = keys.at(keyByHandle_.at(key - 1));
    auto found = values.find(name);
    if (found == values.end() || found->second.bytes.size() > size) return false;
    type = found->second.type;
    size = static_cast<std::uint32_t>(found->second.bytes.size());
    std::copy(found->second.bytes.begin(), found->second.bytes.end(), buffer);
    return true;
  }
  void CloseKey(Key) override { --openKeys; }
  bool IsNormalFile(const std::string& path) override { return files.count(path) > 0; }
  bool Launch(const std::string& path) override {
    launched.push_back(path);
    return launchable.count(path) > 0;
  }

 private:
  std::vector<std::string> keyByHandle_;
};

}  // namespace orbel
