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
  void Next() {
    if (!first_) text_.Put(',');
    first_ = false;
    NewLine();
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

template <typename T, typename WriteElement>
void WriteArray(JsonLayout& layout, const MadList<T>& list, WriteElement write) {
  layout.Open('[');
  for (const T& element : list) {
    layout.Next();
    write(element);
  }
  layout.Close(']');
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

// Keyframes are most of a large document's text, and std::to_chars most of
// their cost, so runs of this many keyframes are formatted on other threads
// while this one writes the text in order.
constexpr std::size_t kKeyframesPerRun = 8192;
// At most this many runs are formatted at the same time.
constexpr unsigned kMostRunsAtOnce = 4;

// Keyframes in the layout's array, after the values it already holds.
void WriteKeyframeRun(JsonLayout& layout, std::span<const MadKeyframe> run) {
  for (const MadKeyframe& key : run) {
    layout.Next();
    WriteKeyframe(layout, key);
  }
}

// The elements of a keyframe list, inside its brackets.
void WriteKeyframes(JsonLayout& layout, const MadList<MadKeyframe>& keys, BlockPool& pool, OrderedOutput& output,
                    std::size_t runsAtOnce) {
  const std::span<const MadKeyframe> all(keys.begin(), keys.end());
  if (runsAtOnce == 0 || all.size() <= kKeyframesPerRun) {
    WriteKeyframeRun(layout, all);
    return;
  }
  layout.Text().Seal();  // the text before the list goes out before its runs
  const bool firstInArray = layout.First();
  for (std::size_t from = 0; from < all.size(); from += kKeyframesPerRun) {
    const auto run = all.subspan(from, std::min(kKeyframesPerRun, all.size() - from));
    const bool first = from == 0 && firstInArray;
    try {
      output.Run(std::async(std::launch::async, [run, first, &pool, indent = layout.Indent(), depth = layout.Depth()] {
        JsonText text(pool, nullptr);
        JsonLayout runLayout(text, indent, depth, first);
        WriteKeyframeRun(runLayout, run);
        return text.Take();
      }));
    } catch (const std::system_error&) {  // no thread to be had: this one does the run
      if (!first) layout.NotFirst();
      WriteKeyframeRun(layout, run);
      layout.Text().Seal();
    }
  }
  layout.NotFirst();
}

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

}  // namespace

void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent, JsonLinks links) {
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
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t runsAtOnce = cores > 2 ? std::min(cores - 1, kMostRunsAtOnce) : 0;
  BlockPool pool;
  OrderedOutput output(out, pool, runsAtOnce);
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
    WriteArray(layout, doc.Markers, [&](const MadMarker& marker) {
      ObjectWriter m(layout);
      m.String(ORBEL_JSON_KEY("name"), marker.Name);
      m.Number(ORBEL_JSON_KEY("startTime"), marker.StartTime);
      m.Number(ORBEL_JSON_KEY("endTime"), marker.EndTime);
      m.Number(ORBEL_JSON_KEY("loopStartTime"), marker.LoopStartTime);
      m.Number(ORBEL_JSON_KEY("loopEndTime"), marker.LoopEndTime);
      m.Key(ORBEL_JSON_KEY("jointMaps"));
      WriteArray(layout, marker.JointMaps, [&](const MadJointMap& jointMap) {
        ObjectWriter j(layout);
        j.String(ORBEL_JSON_KEY("name"), jointMap.Name);
        j.Key(ORBEL_JSON_KEY("channelIndices"));
        WriteArray(layout, jointMap.ChannelIndices, [&](std::int32_t index) {
          if (!byName) {
            text.Number(index);
          } else if (index == -1) {
            text.Put("null");
          } else if (const std::string* name = linkNames->For(index)) {
            text.String(*name);
          } else {
            text.Number(index);
          }
        });
      });
    });
    root.Key(ORBEL_JSON_KEY("curves"));
    WriteArray(layout, doc.Curves, [&](const MadCurve& curve) {
      ObjectWriter c(layout);
      c.String(ORBEL_JSON_KEY("name"), curve.Name);
      c.Key(ORBEL_JSON_KEY("keyframes"));
      layout.Open('[');
      WriteKeyframes(layout, curve.Keyframes, pool, output, runsAtOnce);
      layout.Close(']');
      c.Number(ORBEL_JSON_KEY("preInfinity"), curve.PreInfinity);
      c.Number(ORBEL_JSON_KEY("postInfinity"), curve.PostInfinity);
    });
  }
  text.Put('\n');
  text.Seal();
  output.Finish();
}

#undef ORBEL_JSON_KEY

}  // namespace orbel
