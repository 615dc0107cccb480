/*
 * Turns curve names used as channel indices into curve positions in two steps. Add gives each
 * distinct name a small number, which stands in the channel index meanwhile, and records which
 * indices hold such numbers. Resolve then walks the document in the same order, swaps those
 * numbers for positions and stops at the first name that fits no curve or several.
 */
#include "MadJsonLinks.h"

#include <string_view>

#include "MadJsonNumbers.h"
#include "MadJsonStrings.h"

namespace orbel::json {

std::optional<std::int32_t> LinkNames::Add(std::int64_t ordinal, std::string& name, std::int64_t largestFormSize) {
  const auto id = static_cast<std::int32_t>(ids_.size());
  // A long name is taken over rather than copied.
  constexpr std::size_t kLongName = std::size_t{1} << 20;
  // try_emplace leaves `name` untouched when the key is already there, so a repeated name gets its
  // first number back and adds nothing to bytes_.
  const auto [entry, added] =
      name.size() > kLongName ? ids_.try_emplace(std::move(name), id) : ids_.try_emplace(name, id);
  if (added) {
    // Every name must be a curve's, and all of them fit in the string table.
    bytes_ += static_cast<std::int64_t>(entry->first.size()) + 1;
    if (bytes_ > largestFormSize) return std::nullopt;
  }
  ordinals_.push_back(ordinal);
  return entry->second;
}

std::optional<std::string> LinkNames::Resolve(MadDocument& doc) const {
  if (ordinals_.empty()) return std::nullopt;
  constexpr std::int32_t kNoCurve = -1;
  constexpr std::int32_t kSeveralCurves = -2;
  std::unordered_map<std::string_view, std::int32_t> positions;
  positions.reserve(static_cast<std::size_t>(doc.Curves.Size()));
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
    const auto [entry, added] = positions.try_emplace(doc.Curves(c + 1).Name, c);
    // A third curve of the same name lands here too, so the mark stays.
    if (!added) entry->second = kSeveralCurves;
  }
  std::vector<std::int32_t> resolved(ids_.size());
  std::vector<const std::string*> names(ids_.size());
  for (const auto& [name, id] : ids_) {
    const auto found = positions.find(name);
    resolved[static_cast<std::size_t>(id)] = found == positions.end() ? kNoCurve : found->second;
    // Pointers to the keys of an unordered_map stay valid while ids_ is unchanged.
    names[static_cast<std::size_t>(id)] = &name;
  }
  std::size_t next = 0;      // of ordinals_
  std::int64_t ordinal = 0;  // of the channel index
  for (std::int32_t m = 1; m <= doc.Markers.Size(); ++m) {
    MadMarker& marker = doc.Markers(m);
    for (std::int32_t j = 1; j <= marker.JointMaps.Size(); ++j) {
      MadJointMap& jointMap = marker.JointMaps(j);
      for (std::int32_t k = 1; k <= jointMap.ChannelIndices.Size(); ++k, ++ordinal) {
        if (next == ordinals_.size()) return std::nullopt;
        // Works only if ordinals_ ascends: with 0 and 2 recorded, index 1 is skipped as a plain
        // number.
        if (ordinals_[next] != ordinal) continue;
        ++next;
        std::int32_t& index = jointMap.ChannelIndices(k);
        const auto id = static_cast<std::size_t>(index);
        // Positions count from 0, so both marks are negative.
        if (resolved[id] >= 0) {
          index = resolved[id];
          continue;
        }
        const std::string path = "$.markers[" + IntegerText(m - 1) + "].jointMaps[" + IntegerText(j - 1) +
                                 "].channelIndices[" + IntegerText(k - 1) + "]";
        if (resolved[id] == kNoCurve) return path + ": no curve is named " + ShownName(*names[id]);
        std::string which;
        for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
          if (doc.Curves(c + 1).Name != *names[id]) continue;
          which += which.empty() ? "" : ", ";
          which += "$.curves[" + IntegerText(c) + "]";
        }
        return path + ": " + ShownName(*names[id]) + " names more than one curve: " + which;
      }
    }
  }
  // Reached when the document's last channel index was given by name, or none follows it.
  return std::nullopt;
}

}  // namespace orbel::json
