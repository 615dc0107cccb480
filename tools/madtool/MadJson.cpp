#include "MadJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace orbel {

namespace {

// A piece of the dump's text.
struct Block {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
};
using Blocks = std::vector<Block>;

// The storage of blocks that were written, for the next ones: fresh memory
// costs a page fault per page, which would add up to a good part of the time.
class BlockPool {
 public:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  std::unique_ptr<char[]> Get() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<char[]> storage = std::move(free_.back());
        free_.pop_back();
        return storage;
      }
    }
    return std::make_unique_for_overwrite<char[]>(kBlock);
  }
  void Give(std::unique_ptr<char[]> storage) {
    if (!storage) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(storage));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// Writes the pieces of the dump to the stream in their order: text blocks of
// this thread and the blocks of keyframe runs that other threads format. A
// block is written at once when nothing before it is still being formatted.
class OrderedOutput {
 public:
  OrderedOutput(std::ostream& out, BlockPool& pool, std::size_t runsInFlight)
      : out_(out), pool_(pool), runsInFlight_(runsInFlight) {}
  OrderedOutput(const OrderedOutput&) = delete;
  OrderedOutput& operator=(const OrderedOutput&) = delete;
  // A run still in the queue when it goes (after an exception) is waited for
  // by its future (std::async), so no thread outlives the pool or the document.

  // Returns the block's storage for reuse when it could be written at once.
  std::unique_ptr<char[]> Text(Block&& block) {
    if (queue_.empty()) {
      Write(block);
      return std::move(block.data);
    }
    queue_.emplace_back(std::move(block));
    return nullptr;
  }

  void Run(std::future<Blocks> run) {
    queue_.emplace_back(std::move(run));
    ++runs_;
    while (runs_ > runsInFlight_) WriteFront();
  }

  void Finish() {
    while (!queue_.empty()) WriteFront();
  }

 private:
  void Write(const Block& block) {
    if (block.size > 0) out_.write(block.data.get(), static_cast<std::streamsize>(block.size));
  }
  void WriteFront() {
    auto& piece = queue_.front();
    if (auto* block = std::get_if<Block>(&piece)) {
      Write(*block);
      pool_.Give(std::move(block->data));
    } else {
      for (Block& b : std::get<std::future<Blocks>>(piece).get()) {
        Write(b);
        pool_.Give(std::move(b.data));
      }
      --runs_;
    }
    queue_.pop_front();
  }

  std::ostream& out_;
  BlockPool& pool_;
  std::size_t runsInFlight_;
  std::size_t runs_ = 0;  // runs in the queue
  std::deque<std::variant<Block, std::future<Blocks>>> queue_;
};

// The text of the dump, gathered in large blocks: one write per block, not one
// per token. A full block goes to the output, or, for text formatted on
// another thread, is kept for it.
class JsonText {
 public:
  static constexpr std::size_t kBlock = BlockPool::kBlock;

  JsonText(BlockPool& pool, OrderedOutput* output) : pool_(pool), output_(output) { NewBlock(nullptr); }
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
  ~JsonText() { pool_.Give(std::move(block_)); }

  // Makes room for `n` (at most kBlock) more characters and returns where they
  // go; Advance then moves past those written.
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - at_) < n) Seal();
    return at_;
  }
  void Advance(char* to) { at_ = to; }

  void Put(char c) {
    *Room(1) = c;
    ++at_;
  }
  void Put(std::string_view text) {
    while (!text.empty()) {
      const std::size_t n = std::min(text.size(), kBlock);
      std::memcpy(Room(n), text.data(), n);
      at_ += n;
      text.remove_prefix(n);
    }
  }
  template <typename T>
  void Number(T value) {
    at_ = PutJsonNumber(Room(kLongestJsonNumber), value);
  }
  void String(std::string_view bytes) {
    Put('"');
    while (!bytes.empty()) {
      const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
      char* to = Room(n * kLongestJsonNameByte);
      for (char c : bytes.substr(0, n)) to = PutJsonNameByte(to, c);
      at_ = to;
      bytes.remove_prefix(n);
    }
    Put('"');
  }

  // Ends the current block: what was written so far goes to the output (or is
  // kept) before anything written later.
  void Seal() { Seal(true); }

  // The blocks of text formatted on another thread; nothing more is written.
  Blocks Take() {
    Seal(false);
    return std::move(kept_);
  }

 private:
  void Seal(bool more) {
    Block block{std::move(block_), static_cast<std::size_t>(at_ - begin_)};
    std::unique_ptr<char[]> reused;
    if (block.size == 0) {
      reused = std::move(block.data);
    } else if (output_ != nullptr) {
      reused = output_->Text(std::move(block));
    } else {
      kept_.push_back(std::move(block));
    }
    if (more) {
      NewBlock(std::move(reused));
    } else {
      pool_.Give(std::move(reused));
      begin_ = at_ = end_ = nullptr;
    }
  }

  void NewBlock(std::unique_ptr<char[]> reused) {
    block_ = reused ? std::move(reused) : pool_.Get();
    begin_ = at_ = block_.get();
    end_ = begin_ + kBlock;
  }

  BlockPool& pool_;
  OrderedOutput* output_;
  Blocks kept_;
  std::unique_ptr<char[]> block_;
  char* begin_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// Puts the separators and, when indenting, the line breaks and the indent
// between the values of objects and arrays.
class JsonLayout {
 public:
  JsonLayout(JsonText& text, std::optional<int> indent) : text_(text), indent_(indent ? *indent : -1) {}
  // Inside an array or object `depth` levels deep, before its first value or
  // after one.
  JsonLayout(JsonText& text, int indent, int depth, bool first)
      : text_(text), indent_(indent), depth_(depth), first_(first) {}

  JsonText& Text() { return text_; }
  int Indent() const { return indent_; }
  int Depth() const { return depth_; }
  bool First() const { return first_; }
  // After values that were written by another layout.
  void NotFirst() { first_ = false; }

  void Open(char bracket) {
    text_.Put(bracket);
    ++depth_;
    first_ = true;
  }
  // Before a member or an element of the innermost object or array.
  void Next() { text_.Advance(Separate(text_.Room(SeparatorRoom()))); }
  // The most characters Separate writes.
  std::size_t SeparatorRoom() const {
    return indent_ < 0 ? 1 : 2 + static_cast<std::size_t>(indent_) * static_cast<std::size_t>(depth_);
  }
  // What Next writes, at `to`, which has room for SeparatorRoom() characters;
  // returns its end. For lists of many short values, which take room for
  // many at once.
  char* Separate(char* to) {
    if (!first_) *to++ = ',';
    first_ = false;
    if (indent_ >= 0) {
      const std::size_t n = static_cast<std::size_t>(indent_) * static_cast<std::size_t>(depth_);
      *to++ = '\n';
      std::memset(to, ' ', n);
      to += n;
    }
    return to;
  }
  void Close(char bracket) {
    --depth_;
    if (!first_) NewLine();  // an empty object or array stays on its line
    first_ = false;
    text_.Put(bracket);
  }
  // `quotedKey` is the key in its quotes, followed by the colon.
  void Key(std::string_view quotedKey) {
    Next();
    text_.Put(quotedKey);
    if (indent_ >= 0) text_.Put(' ');
  }

 private:
  void NewLine() {
    if (indent_ < 0) return;
    const std::size_t n = static_cast<std::size_t>(indent_) * static_cast<std::size_t>(depth_);
    char* to = text_.Room(n + 1);
    *to++ = '\n';
    std::memset(to, ' ', n);
    text_.Advance(to + n);
  }

  JsonText& text_;
  int indent_;  // -1 for none
  int depth_ = 0;
  bool first_ = true;  // nothing written yet inside the innermost object or array
};

// A key as it is written: in quotes, with its colon.
#define ORBEL_JSON_KEY(name) "\"" name "\":"

// One object: `{` now, `}` when it goes.
class ObjectWriter {
 public:
  explicit ObjectWriter(JsonLayout& layout) : layout_(layout) { layout_.Open('{'); }
  ~ObjectWriter() { layout_.Close('}'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  void Key(std::string_view quotedKey) { layout_.Key(quotedKey); }
  template <typename T>
  void Number(std::string_view quotedKey, T value) {
    layout_.Key(quotedKey);
    layout_.Text().Number(value);
  }
  void String(std::string_view quotedKey, std::string_view value) {
    layout_.Key(quotedKey);
    layout_.Text().String(value);
  }

 private:
  JsonLayout& layout_;
};

// Keyframes are most of a large document's text, and std::to_chars most of
// their cost, so runs of this many keyframes are formatted on other threads
// while this one writes the text in order; so are the channel indices of
// the markers, in runs of about as much text.
constexpr std::size_t kKeyframesPerRun = 8192;
// At most this many runs are formatted at the same time.
constexpr unsigned kMostRunsAtOnce = 8;

// For the by-name form: the name that stands for each channel index that
// names a curve unambiguously.
class LinkNames {
 public:
  explicit LinkNames(const MadDocument& doc) : curves_(doc.Curves) {
    uses_.reserve(static_cast<std::size_t>(curves_.Size()));
    for (const MadCurve& curve : curves_) ++uses_[curve.Name];
  }
  // The curve name for `index`, or none where the number must stay.
  const std::string* For(std::int32_t index) const {
    if (index < 0 || index >= curves_.Size()) return nullptr;
    const std::string& name = curves_(index + 1).Name;
    return uses_.find(name)->second == 1 ? &name : nullptr;
  }

 private:
  const MadList<MadCurve>& curves_;
  std::unordered_map<std::string_view, int> uses_;
};

// Hands parts of the dump to other threads: each run is formatted into blocks
// of its own, which OrderedOutput writes in their place.
class Runs {
 public:
  Runs(BlockPool& pool, OrderedOutput& output, const JsonRuns& sizes, std::size_t atOnce)
      : pool_(pool), output_(output), sizes_(sizes), atOnce_(atOnce) {}

  bool Threaded() const { return atOnce_ > 0; }
  const JsonRuns& Sizes() const { return sizes_; }

  // Has `write` put values into the innermost array of `layout`, after those
  // it holds; on another thread where one can be had, else on this one.
  template <typename Write>
  void Run(JsonLayout& layout, Write write) {
    if (!Threaded()) {
      write(layout);
      return;
    }
    layout.Text().Seal();  // the text before the run goes out before it
    try {
      output_.Run(std::async(std::launch::async, [write, &pool = pool_, indent = layout.Indent(),
                                                  depth = layout.Depth(), first = layout.First()] {
        JsonText text(pool, nullptr);
        JsonLayout runLayout(text, indent, depth, first);
        write(runLayout);
        return text.Take();
      }));
    } catch (const std::system_error&) {  // no thread to be had: this one does the run
      write(layout);
      return;
    }
    if (sizes_.started != nullptr) ++*sizes_.started;
    layout.NotFirst();
  }

 private:
  BlockPool& pool_;
  OrderedOutput& output_;
  JsonRuns sizes_;
  std::size_t atOnce_;
};

// The elements of `list` in the innermost array of `layout`, each by
// `write(layout, element)`: with threads, runs of elements whose weights add
// up to `perRun` are formatted on other threads and what is left at the end
// on this one. An element that weighs `perRun` or more alone is written here
// by `split`, which hands its own parts to runs.
template <typename T, typename Weight, typename Write, typename Split>
void WriteInRuns(JsonLayout& layout, std::span<const T> list, Runs& runs, std::size_t perRun, Weight weight,
                 Write write, Split split) {
  const auto writeRange = [write](JsonLayout& to, std::span<const T> range) {
    for (const T& element : range) {
      to.Next();
      write(to, element);
    }
  };
  if (!runs.Threaded()) {
    writeRange(layout, list);
    return;
  }
  std::size_t from = 0;
  std::size_t gathered = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t w = weight(list[i]);
    if (w >= perRun) {
      if (i > from)
        runs.Run(layout, [writeRange, range = list.subspan(from, i - from)](JsonLayout& to) { writeRange(to, range); });
      layout.Next();
      split(layout, list[i]);
      from = i + 1;
      gathered = 0;
      continue;
    }
    gathered += w;
    if (gathered >= perRun) {
      runs.Run(layout,
               [writeRange, range = list.subspan(from, i + 1 - from)](JsonLayout& to) { writeRange(to, range); });
      from = i + 1;
      gathered = 0;
    }
  }
  writeRange(layout, list.subspan(from));
}

// A long list of values of one kind in runs of `perRun` on other threads,
// each by `write(layout, part)`; a short one, or all without threads, here.
template <typename T, typename Write>
void WriteListInRuns(JsonLayout& layout, std::span<const T> list, Runs& runs, std::size_t perRun, Write write) {
  if (!runs.Threaded() || list.size() <= perRun) {
    write(layout, list);
    return;
  }
  for (std::size_t from = 0; from < list.size(); from += perRun) {
    runs.Run(layout, [write, part = list.subspan(from, std::min(perRun, list.size() - from))](JsonLayout& to) {
      write(to, part);
    });
  }
}

template <typename T>
std::span<const T> All(const MadList<T>& list) {
  return {list.begin(), list.end()};
}

void WriteKeyframe(JsonLayout& layout, const MadKeyframe& key) {
  ObjectWriter k(layout);
  k.Number(ORBEL_JSON_KEY("time"), key.Time);
  k.Number(ORBEL_JSON_KEY("value"), key.Value);
  k.Number(ORBEL_JSON_KEY("inTangentX"), key.InTangentX);
  k.Number(ORBEL_JSON_KEY("inTangentY"), key.InTangentY);
  k.Number(ORBEL_JSON_KEY("outTangentX"), key.OutTangentX);
  k.Number(ORBEL_JSON_KEY("outTangentY"), key.OutTangentY);
}

// Keyframes in the layout's array, after the values it already holds.
void WriteKeyframeRun(JsonLayout& layout, std::span<const MadKeyframe> run) {
  for (const MadKeyframe& key : run) {
    layout.Next();
    WriteKeyframe(layout, key);
  }
}

// Channel indices in the layout's array, after the values it already holds.
// As numbers each takes at most the separator and 11 characters, so room is
// made for many at once.
void WriteIndexRun(JsonLayout& layout, std::span<const std::int32_t> run, const LinkNames* names) {
  JsonText& text = layout.Text();
  if (names != nullptr) {
    for (std::int32_t index : run) {
      layout.Next();
      if (index == -1) {
        text.Put("null");
      } else if (const std::string* name = names->For(index)) {
        text.String(*name);
      } else {
        text.Number(index);
      }
    }
    return;
  }
  const std::size_t most = layout.SeparatorRoom() + 11;  // "-2147483648"
  const std::size_t batch = std::max<std::size_t>(1, std::min<std::size_t>(1024, JsonText::kBlock / most));
  while (!run.empty()) {
    const std::size_t n = std::min(batch, run.size());
    char* to = text.Room(n * most);
    for (std::int32_t index : run.first(n)) to = std::to_chars(layout.Separate(to), to + most, index).ptr;
    text.Advance(to);
    run = run.subspan(n);
  }
}

// What a record weighs when runs are made of them: about one for each value
// it holds.
std::size_t Weight(const MadJointMap& jointMap) { return 2 + static_cast<std::size_t>(jointMap.ChannelIndices.Size()); }

void WriteJointMap(JsonLayout& layout, const MadJointMap& jointMap, const LinkNames* names, Runs* runs) {
  ObjectWriter j(layout);
  j.String(ORBEL_JSON_KEY("name"), jointMap.Name);
  j.Key(ORBEL_JSON_KEY("channelIndices"));
  layout.Open('[');
  const auto write = [names](JsonLayout& to, std::span<const std::int32_t> part) { WriteIndexRun(to, part, names); };
  if (runs != nullptr) {
    WriteListInRuns(layout, All(jointMap.ChannelIndices), *runs, runs->Sizes().markerValues, write);
  } else {
    write(layout, All(jointMap.ChannelIndices));
  }
  layout.Close(']');
}

void WriteMarker(JsonLayout& layout, const MadMarker& marker, const LinkNames* names, Runs* runs) {
  ObjectWriter m(layout);
  m.String(ORBEL_JSON_KEY("name"), marker.Name);
  m.Number(ORBEL_JSON_KEY("startTime"), marker.StartTime);
  m.Number(ORBEL_JSON_KEY("endTime"), marker.EndTime);
  m.Number(ORBEL_JSON_KEY("loopStartTime"), marker.LoopStartTime);
  m.Number(ORBEL_JSON_KEY("loopEndTime"), marker.LoopEndTime);
  m.Key(ORBEL_JSON_KEY("jointMaps"));
  layout.Open('[');
  const auto write = [names](JsonLayout& to, const MadJointMap& jointMap) {
    WriteJointMap(to, jointMap, names, nullptr);
  };
  if (runs != nullptr) {
    WriteInRuns(
        layout, All(marker.JointMaps), *runs, runs->Sizes().markerValues,
        [](const MadJointMap& jointMap) { return Weight(jointMap); }, write,
        [names, runs](JsonLayout& to, const MadJointMap& jointMap) { WriteJointMap(to, jointMap, names, runs); });
  } else {
    for (const MadJointMap& jointMap : marker.JointMaps) {
      layout.Next();
      write(layout, jointMap);
    }
  }
  layout.Close(']');
}

std::size_t Weight(const MadMarker& marker) {
  std::size_t weight = 6;
  for (const MadJointMap& jointMap : marker.JointMaps) weight += Weight(jointMap);
  return weight;
}

void WriteCurve(JsonLayout& layout, const MadCurve& curve, Runs* runs) {
  ObjectWriter c(layout);
  c.String(ORBEL_JSON_KEY("name"), curve.Name);
  c.Key(ORBEL_JSON_KEY("keyframes"));
  layout.Open('[');
  if (runs != nullptr) {
    WriteListInRuns(layout, All(curve.Keyframes), *runs, runs->Sizes().keyframes, WriteKeyframeRun);
  } else {
    WriteKeyframeRun(layout, All(curve.Keyframes));
  }
  layout.Close(']');
  c.Number(ORBEL_JSON_KEY("preInfinity"), curve.PreInfinity);
  c.Number(ORBEL_JSON_KEY("postInfinity"), curve.PostInfinity);
}

// The values of marker records in a run of the default size: about 1 MiB of
// text, less where the indent makes each value a longer line.
std::size_t MarkerValuesPerRun(std::optional<int> indent) {
  constexpr std::size_t kRunText = std::size_t{1} << 20;
  constexpr std::size_t kIndexDepth = 6;  // root, markers, marker, jointMaps, joint map, channelIndices
  const std::size_t line = indent ? 1 + static_cast<std::size_t>(*indent) * kIndexDepth : 0;
  return kRunText / (7 + line);
}

}  // namespace

void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent, JsonLinks links) {
  WriteDocumentJson(doc, out, indent, links, JsonRuns{});
}

void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent, JsonLinks links,
                       const JsonRuns& runSizes) {
  const bool byName = links == JsonLinks::kByName;
  std::optional<LinkNames> linkNames;
  std::int64_t jointMaps = 0;
  std::int64_t indices = 0;
  if (byName) {
    linkNames.emplace(doc);
    for (const MadMarker& marker : doc.Markers) {
      jointMaps += marker.JointCount;
      for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.IndexCount;
    }
  }
  const LinkNames* names = linkNames ? &*linkNames : nullptr;
  JsonRuns sizes = runSizes;
  if (sizes.keyframes == 0) sizes.keyframes = kKeyframesPerRun;
  if (sizes.markerValues == 0) sizes.markerValues = MarkerValuesPerRun(indent);
  std::size_t atOnce = 0;
  if (sizes.atOnce) {
    atOnce = *sizes.atOnce;
  } else {
    const unsigned cores = std::thread::hardware_concurrency();
    atOnce = cores > 2 ? std::min(cores - 1, kMostRunsAtOnce) : 0;
  }
  BlockPool pool;
  OrderedOutput output(out, pool, atOnce);
  Runs runs(pool, output, sizes, atOnce);
  JsonText text(pool, &output);
  JsonLayout layout(text, indent);
  {
    ObjectWriter root(layout);
    root.String(ORBEL_JSON_KEY("name"), doc.DocumentName);
    root.Number(ORBEL_JSON_KEY("version"), doc.Version);
    root.Number(ORBEL_JSON_KEY("framesPerSecond"), doc.FramesPerSecond);
    if (!byName || doc.MarkerCount != doc.Markers.Size()) root.Number(ORBEL_JSON_KEY("markerCount"), doc.MarkerCount);
    if (!byName || doc.CurveCount != doc.Curves.Size()) root.Number(ORBEL_JSON_KEY("curveCount"), doc.CurveCount);
    if (!byName || doc.JointMapCount != jointMaps) root.Number(ORBEL_JSON_KEY("jointMapCount"), doc.JointMapCount);
    if (!byName || doc.IndexCount != indices) root.Number(ORBEL_JSON_KEY("indexCount"), doc.IndexCount);
    root.Key(ORBEL_JSON_KEY("markers"));
    layout.Open('[');
    WriteInRuns(
        layout, All(doc.Markers), runs, sizes.markerValues, [](const MadMarker& marker) { return Weight(marker); },
        [names](JsonLayout& to, const MadMarker& marker) { WriteMarker(to, marker, names, nullptr); },
        [names, &runs](JsonLayout& to, const MadMarker& marker) { WriteMarker(to, marker, names, &runs); });
    layout.Close(']');
    root.Key(ORBEL_JSON_KEY("curves"));
    layout.Open('[');
    WriteInRuns(
        layout, All(doc.Curves), runs, sizes.keyframes,
        [](const MadCurve& curve) { return 1 + static_cast<std::size_t>(curve.Keyframes.Size()); },
        [](JsonLayout& to, const MadCurve& curve) { WriteCurve(to, curve, nullptr); },
        [&runs](JsonLayout& to, const MadCurve& curve) { WriteCurve(to, curve, &runs); });
    layout.Close(']');
  }
  text.Put('\n');
  text.Seal();
  output.Finish();
}

#undef ORBEL_JSON_KEY

}  // namespace orbel
