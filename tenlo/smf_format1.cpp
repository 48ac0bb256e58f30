#include <array>

#include "tenlo/smf_reader.hpp"

namespace lum::tenlo {

namespace {

// List 0 takes meta and system events, list c + 1 the messages of channel c.
std::size_t list_of(const SmfEvent& e) {
  const auto* msg = std::get_if<SmfMessage>(&e.body);
  if (!msg) return 0;
  const auto channel = smf_status_channel(msg->bytes);
  return channel ? *channel + 1u : 0u;
}

}  // namespace

std::optional<MidiFile> smf_to_format1(const MidiFile& file) {
  if (file.format == MidiFileFormat::Format1) return file;
  if (file.format == MidiFileFormat::Format2 || file.tracks.empty()) return std::nullopt;
  std::array<std::vector<SmfEvent>, 17> lists;
  std::uint64_t tick = 0;  // wraps like the deltas it is rebuilt into
  for (const auto& e : file.tracks.front().events) {
    tick += e.delta;
    lists[list_of(e)].push_back({tick, e.body});
  }
  MidiFile out{MidiFileFormat::Format1, {}, file.division};
  for (auto& list : lists) {
    if (list.empty()) continue;
    std::uint64_t prev = 0;
    for (auto& e : list) {
      const std::uint64_t abs = e.delta;
      e.delta = abs - prev;
      prev = abs;
    }
    out.tracks.push_back({std::nullopt, std::nullopt, std::move(list)});
  }
  out.tracks.front().name = file.tracks.front().name;
  out.tracks.front().copyright = file.tracks.front().copyright;
  return out;
}

}  // namespace lum::tenlo
