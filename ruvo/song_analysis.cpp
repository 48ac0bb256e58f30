/*
 * Loads a MIDI file and analyses it into a Song. load_song_file checks the path, reads and
 * converts the file, and hands it to an Analysis. Its run() names channels from track names and
 * reads every track, turning note on/off pairs into notes and collecting controls, tempos and
 * per-channel counts in shared members. It then fixes the song start, finishes each channel and
 * summarises span, key, rankings and tempo. run() moves the song out, so each Analysis serves one
 * run.
 */
#include "ruvo/song_analysis.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "src/util/log.hpp"
#include "src/util/text_decode.hpp"
#include "tenlo/smf_reader.hpp"

namespace lum::ruvo {

namespace {

constexpr std::string_view log_target = "ruvo::song";
constexpr float infinity = std::numeric_limits<float>::infinity();

// Clamps into int32 range, so a sum such as start plus duration above 2^31 - 1 becomes INT32_MAX
// instead of wrapping.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// What one channel gathers over all tracks before its records are finished.
struct ChannelWork {
  // The bend range is coarse * 100 + fine cents, so 200 means plus or minus 2 semitones. Data
  // entry changes it only once both RPN flags below are set.
  int bend_range = 200;  // cents
  int bend_coarse = 2;
  int bend_fine = 0;
  bool rpn_msb_zero = false;  // controller 101 set to 0
  bool rpn_lsb_zero = false;  // controller 100 set to 0
  // Holds each accepted program change, plus 0 for every note event while the track's current
  // program for the channel is 0; list_instruments sorts and dedupes it.
  std::vector<std::uint8_t> programs;
  std::int64_t mono_ticks = 0;  // file ticks with one note sounding
  std::int64_t poly_ticks = 0;  // file ticks with several notes sounding
};

// One slot per pitch and channel: whether a note is held, its start in file ticks and its
// velocity.
struct Sounding {
  bool on = false;
  std::uint32_t start = 0;
  std::uint8_t velocity = 0;
};

class Analysis {
 public:
  Analysis(const tenlo::MidiFile& file, std::string name) : file_(file), division_(file.division) {
    song_ = new_song();
    song_.name = std::move(name);
  }

  Song run() {
    LUM_INFO("song name: {}", song_.name);
    LUM_TRACE("ticks_per_beat: {}", file_.division);
    LUM_TRACE("tracks: {}", file_.tracks.size());
    song_.channels[0].name = "drums";
    for (std::size_t t = 0; t < file_.tracks.size(); ++t) {
      name_from_track(t, file_.tracks[t]);
      read_track(file_.tracks[t]);
    }
    // Must come before finish_channel, which raises earlier controls to this tick.
    song_.start_tick = first_audible_start();
    for (std::size_t c = 0; c < song_channel_count; ++c) finish_channel(c);
    summarize();
    return std::move(song_);
  }

 private:
  // File ticks to song ticks (8192 a beat), rounded down.
  std::int32_t song_tick(std::uint64_t file_ticks) const {
    // Callers pass 32-bit tick counts, so the product fits in 64 bits. With division 480, 240 file
    // ticks give 240 * 8192 / 480 = 4096, half a beat.
    return saturate(static_cast<std::int64_t>(std::min<std::uint64_t>(
        file_ticks * ticks_per_beat / static_cast<std::uint64_t>(division_), std::numeric_limits<std::int32_t>::max())));
  }

  // Gives a named track's name to the channel with the most note-ons (the highest of equal
  // counts), or to the song when this is track 0 and the song has no name. A track with no
  // note-ons, or most of them on channel 9, gives no name.
  void name_from_track(std::size_t t, const tenlo::MidiTrack& track) {
    if (!track.name) return;
    std::array<std::size_t, 16> note_ons{};
    for (const auto& e : track.events) {
      const auto* m = std::get_if<tenlo::SmfMessage>(&e.body);
      if (m && (m->bytes[0] & 0xF0) == 0x90) ++note_ons[m->bytes[0] & 0x0F];
    }
    std::size_t best = 0;
    for (std::size_t c = 0; c < 16; ++c)
      if (note_ons[c] >= note_ons[best]) best = c;
    if (best == 9 || note_ons[best] == 0) return;
    if (t != 0 || !song_.name.empty())
      song_.channels[best].name = *track.name;
    else
      song_.name = *track.name;
  }

  // Walks one track's events with a running absolute tick. Program memory and held-note slots
  // restart with each track, so a note still held when the track ends yields no SongNote.
  void read_track(const tenlo::MidiTrack& track) {
    std::uint32_t a = 0;  // file ticks; wraps instead of overflowing
    std::uint32_t last_note_tick = 0;
    std::array<std::uint8_t, 16> program{};
    std::size_t sounding_count = 0;
    sounding_.assign(256 * 16, {});
    for (const auto& e : track.events) {
      a += static_cast<std::uint32_t>(e.delta);
      const std::int32_t s = song_tick(a);
      if (const auto* meta = std::get_if<tenlo::SmfMetaEvent>(&e.body)) {
        // A tempo event with fewer than three bytes carries no tempo.
        if (meta->kind == tenlo::MetaKind::SetTempo && meta->data.size() >= 3) add_tempo(s, meta->data);
        continue;
      }
      const auto& bytes = std::get<tenlo::SmfMessage>(e.body).bytes;
      const std::uint8_t status = bytes[0];
      // Keeps only channel messages: a first byte under 0x80 or a system status is skipped.
      if (status < 0x80 || status >= 0xF0) continue;
      const std::size_t c = status & 0x0F;
      const std::uint8_t d1 = bytes.size() > 1 ? bytes[1] : 0;
      const std::uint8_t d2 = bytes.size() > 2 ? bytes[2] : 0;
      auto& ch = song_.channels[c];
      auto& work = work_[c];
      switch (status & 0xF0) {
        case 0xA0:
          ch.controls.push_back({s, SongControlKind::PolyphonicAftertouch, d1, 0, static_cast<float>(d2) / 127.0f});
          break;
        case 0xB0: control_change(c, s, d1, d2); break;
        case 0xC0:
          // Program changes on channel 9 and repeats of the channel's current program are ignored.
          // Since program starts at 0 in each track, a first change to 0 is ignored too.
          if (c == 9 || d1 == program[c]) break;
          program[c] = d1;
          work.programs.push_back(d1);
          ch.controls.push_back({s, SongControlKind::ProgramChange, d1, 0, 0.0f});
          break;
        case 0xD0:
          ch.controls.push_back({s, SongControlKind::ChannelAftertouch, 0, 0, static_cast<float>(d1) / 127.0f});
          break;
        case 0xE0: {
          // This is a 14-bit value with the LSB in d1, centred on 8192. At the default 200-cent
          // range, d1 = d2 = 0 gives -2 semitones, and d2 = 64 with d1 = 0 gives 0.
          const int v = d2 * 128 + d1;
          const float semitones = static_cast<float>(work.bend_range) / 100.0f * static_cast<float>(v - 8192) / 8192.0f;
          ch.controls.push_back({s, SongControlKind::PitchBend, 0, 0, semitones});
          break;
        }
        default: {  // 0x80, 0x90
          if (program[c] == 0) work.programs.push_back(0);
          // The span since the previous note event counts as mono or poly time by how many notes
          // sounded in it: one note from tick 100 to a note-off at 340 adds 240 mono ticks.
          if (sounding_count > 0) {
            const std::int64_t span = std::int64_t{a} - std::int64_t{last_note_tick};
            (sounding_count == 1 ? work.mono_ticks : work.poly_ticks) += span;
          }
          Sounding& slot = sounding_[d1 * 16 + c];
          // A note-on or note-off at a held pitch ends that note first, so a repeated note-on
          // never leaves two open slots.
          if (slot.on) {
            end_note(c, slot, a, d1);
            --sounding_count;
          }
          // A note-on with velocity 0 only ends the note, as a note-off does.
          if ((status & 0xF0) == 0x90 && d2 > 0) {
            slot = {true, a, d2};
            ++sounding_count;
          }
          last_note_tick = a;
        }
      }
    }
  }

  // A note of no length, or one whose end wrapped below its start, is dropped. Start and duration
  // are converted separately, each rounded down.
  void end_note(std::size_t c, Sounding& slot, std::uint32_t a, std::uint8_t pitch) {
    slot.on = false;
    if (a <= slot.start) return;
    song_.channels[c].notes.push_back({song_tick(slot.start), song_tick(a - slot.start),
                                       static_cast<float>(slot.velocity) / 127.0f, static_cast<std::int16_t>(pitch)});
  }

  void control_change(std::size_t c, std::int32_t s, std::uint8_t d1, std::uint8_t d2) {
    auto& work = work_[c];
    if (d1 == 0 || d1 == 32) return;
    // 101 or 100 with value 0 only set the RPN flags. 101 with another value is stored like any
    // controller, while 100 with another value is dropped at the range check below.
    if (d1 == 101 && d2 == 0) {
      work.rpn_msb_zero = true;
      return;
    }
    if (d1 == 100 && d2 == 0) {
      work.rpn_lsb_zero = true;
      return;
    }
    const bool bend_selected = work.rpn_msb_zero && work.rpn_lsb_zero;
    if (d1 == 6) {
      if (bend_selected) {
        work.bend_coarse = d2;
        // Coarse 12 with fine 0 gives 1200 cents, a bend of plus or minus 12 semitones.
        work.bend_range = d2 * 100 + work.bend_fine;
        LUM_TRACE("pitch bend range MSB, channel {}: {}", c, d2);
      }
      return;
    }
    if (d1 == 38) {
      if (bend_selected) {
        work.bend_fine = d2;
        work.bend_range = work.bend_coarse * 100 + d2;
        LUM_TRACE("pitch bend range LSB, channel {}: {}", c, d2);
      }
      return;
    }
    if ((d1 >= 96 && d1 <= 100) || d1 >= 120) return;
    ++controller_counts_[d1];
    song_.channels[c].controls.push_back({s, SongControlKind::ControlChange, d1, d2, 0.0f});
  }

  void add_tempo(std::int32_t s, const std::vector<std::uint8_t>& data) {
    const std::uint32_t us_per_quarter = std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2];
    // Adds 0.5 before truncating: 500000 gives 120.5, stored as 120. A value of 0 gives infinity,
    // which is clamped to 4294967295.
    const double bpm = std::clamp(60000000.0 / us_per_quarter + 0.5, 0.0, 4294967295.0);
    tempos_.push_back({s, static_cast<std::uint32_t>(bpm)});
  }

  // The start of each channel's first note of velocity 6 or more; the earliest of them.
  std::int32_t first_audible_start() const {
    std::optional<std::int32_t> first;
    for (const auto& ch : song_.channels) {
      const auto it = std::find_if(ch.notes.begin(), ch.notes.end(), [](const SongNote& n) { return n.velocity * 127.0f > 5.0f; });
      if (it != ch.notes.end()) first = std::min(first.value_or(it->start), it->start);
    }
    return first.value_or(0);
  }

  void finish_channel(std::size_t c) {
    auto& ch = song_.channels[c];
    // Raises controls before the song start to that tick, stopping at the first one at or after
    // it. The stable sort then orders them by tick, keeping read order among equal ticks.
    for (auto& control : ch.controls) {
      if (control.tick >= song_.start_tick) break;
      control.tick = song_.start_tick;
    }
    std::stable_sort(ch.controls.begin(), ch.controls.end(),
                     [](const SongControl& x, const SongControl& y) { return x.tick < y.tick; });
    std::stable_sort(ch.notes.begin(), ch.notes.end(), [](const SongNote& x, const SongNote& y) { return x.start < y.start; });
    trim_repeated_notes(ch.notes);
    ch.note_messages.clear();
    for (const auto& n : ch.notes) {
      const auto pitch = static_cast<std::uint8_t>(std::clamp<int>(n.pitch, 0, 127));
      // Velocity 0.5 gives 0.5 * 127 + 0.5 = 64.
      const auto vel = static_cast<std::uint8_t>(std::clamp(n.velocity, 0.0f, 1.0f) * 127.0f + 0.5f);
      ch.note_messages.push_back({n.start, {0x90, pitch, vel}});
      // Both messages carry channel nibble 0, and the note-off tick saturates instead of wrapping.
      ch.note_messages.push_back({saturate(std::int64_t{n.start} + n.duration), {0x80, pitch, 0}});
    }
    std::stable_sort(ch.note_messages.begin(), ch.note_messages.end(),
                     [](const NoteMessage& x, const NoteMessage& y) { return x.tick < y.tick; });
    ch.end_tick = ch.note_messages.empty() ? 0 : std::max(0, saturate(std::int64_t{ch.note_messages.back().tick} + 1));
    ch.lead_score = infinity;
    ch.avg_pitch = infinity;
    // Channel 0 and channels without notes keep infinity scores and get no instrument list or
    // statistics.
    if (c == 0 || ch.end_tick == 0) return;
    list_instruments(c);
    channel_statistics(c);
  }

  // A note that the next one of its pitch starts inside ends 64 ticks before it.
  static void trim_repeated_notes(std::vector<SongNote>& notes) {
    // Walks back from the last note, keeping the index of the next note of each pitch slot (pitch
    // & 0xFF). A note at 0 lasting 8192, with the next note of its pitch at 4096, shrinks to 4096
    // - 64 = 4032; a cut below 0 gives 0.
    std::array<std::size_t, 256> next;
    next.fill(notes.size());
    for (std::size_t i = notes.size(); i-- > 0;) {
      auto& n = notes[i];
      const auto slot = static_cast<std::size_t>(n.pitch) & 0xFF;
      const std::size_t j = next[slot];
      if (j < notes.size() && std::int64_t{notes[j].start} <= std::int64_t{n.start} + n.duration) {
        const std::int64_t cut = std::int64_t{notes[j].start} - n.start - 64;
        if (cut < n.duration) n.duration = static_cast<std::int32_t>(std::max<std::int64_t>(0, cut));
      }
      next[slot] = i;
    }
  }

  void list_instruments(std::size_t c) {
    auto& ch = song_.channels[c];
    auto& programs = work_[c].programs;
    // After sorting and dedup, the lowest program becomes the channel's program, and each program
    // appends ", number: name" to the channel name.
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    if (programs.size() > 1) LUM_INFO("track_midi_insts.len() > 1: {}: {}, [{}]", c, ch.name, fmt::join(programs, ", "));
    if (!programs.empty()) ch.program = programs.front();
    for (const auto p : programs) ch.name += fmt::format(", {}: {}", p, program_name(p));
  }

  void channel_statistics(std::size_t c) {
    auto& ch = song_.channels[c];
    const auto& work = work_[c];
    // Out-of-range pitches leave only the statistics, since the note messages were already built
    // from them.
    std::erase_if(ch.notes, [](const SongNote& n) { return n.pitch < 0 || n.pitch > 127; });
    const auto& notes = ch.notes;
    std::bitset<128> pitches;
    double pitch_sum = 0, velocity_sum = 0, weight = 0;
    for (const auto& n : notes) {
      pitches.set(static_cast<std::size_t>(n.pitch));
      pitch_sum += n.pitch;
      velocity_sum += n.velocity;
      // Octaves are counted from pitch 36 and squared, so pitch 60 weighs 4 and pitch 24 weighs 1.
      const double octaves = (n.pitch - 36) / 12.0;
      weight += n.duration * octaves * octaves * n.velocity;
    }
    const double count = static_cast<double>(notes.size());
    const double distinct = static_cast<double>(pitches.count());
    const double mono = static_cast<double>(work.mono_ticks) / division_;
    const double poly = static_cast<double>(work.poly_ticks) / division_;
    const double total = mono + poly;
    // A channel with no mono or poly time gets 0 / 0 here, so its lead_score becomes NaN, which
    // rank_by puts last.
    const double share = mono / total;
    ch.lead_score = static_cast<float>(total * share * share * distinct * count * (mono / division_ / count) *
                                       (weight / count / 100000.0));
    ch.avg_pitch = static_cast<float>(pitch_sum / count);
    ch.poly_beats = static_cast<float>(poly);
    double intervals = 0;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
      const auto& n = notes[i];
      const auto& next = notes[i + 1];
      const std::int64_t gap = std::int64_t{next.start} - n.start;
      // Adds the pitch step to the next note when that note starts within a bar and not before
      // this one ends.
      if (gap <= ticks_per_bar && gap >= std::int64_t{n.duration}) intervals += std::abs(next.pitch - n.pitch);
    }
    ch.interval_score = static_cast<float>(intervals * std::max(mono, 1.0));
    note_count_ += notes.size();
    velocity_sum_ += velocity_sum;
  }

  // Channel indexes by a score, highest first; NaN last; ties in index order.
  std::vector<std::size_t> rank_by(float SongChannel::*score) const {
    std::vector<std::size_t> order(song_channel_count);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      const float a = song_.channels[x].*score, b = song_.channels[y].*score;
      // A non-NaN score comes before any NaN and any lower score; the stable sort keeps index
      // order for ties and among NaNs.
      return !std::isnan(a) && (std::isnan(b) || a > b);
    });
    return order;
  }

  void summarize() {
    for (const auto& ch : song_.channels) song_.end_tick = std::max(song_.end_tick, ch.end_tick);
    song_.pitch_range = song_pitch_range(song_);
    LUM_INFO("song.pitch_range: ({}, {})", song_.pitch_range.first, song_.pitch_range.second);
    // This is the average over notes of channels 1-15 that reached channel_statistics, or 0 when
    // there are none.
    song_.avg_velocity = note_count_ ? static_cast<float>(velocity_sum_ / static_cast<double>(note_count_)) : 0.0f;
    LUM_TRACE("song start_bar: {}", static_cast<float>(song_.start_tick) / ticks_per_bar);
    LUM_TRACE("song end_bar: {}", static_cast<float>(song_.end_tick) / ticks_per_bar);
    LUM_TRACE("song start_inst: {}", song_.start_tick / ticks_per_beat);
    LUM_TRACE("song end_inst: {}", song_.end_tick / ticks_per_beat);
    LUM_TRACE("song analysis finished: {}", song_.name);
    LUM_TRACE("song.avg_velocity: {}", static_cast<int>(song_.avg_velocity * 127.0f + 0.5f));

    std::vector<const std::vector<SongNote>*> melodic;
    for (std::size_t c = 1; c < song_channel_count; ++c) melodic.push_back(&song_.channels[c].notes);
    song_.key = estimate_key(melodic);
    LUM_INFO("song key: {}", key_text(song_.key));
    LUM_INFO("new song key: {}", key_text(estimate_key(melodic)));

    song_.track_count = song_channel_count;
    for (std::size_t c = 0; c < song_channel_count; ++c) {
      const auto& ch = song_.channels[c];
      LUM_TRACE("{}: {}, duration: {}, pitch: {}", c, ch.name, ch.end_tick / ticks_per_bar, ch.avg_pitch);
    }
    song_.rank_by_interval = rank_by(&SongChannel::interval_score);
    song_.rank_by_poly = rank_by(&SongChannel::poly_beats);
    song_.rank_by_lead = rank_by(&SongChannel::lead_score);
    LUM_INFO("song.track_count: {}", song_.track_count);
    song_.channels.resize(song_.track_count);

    // Runs after end_tick is set, since longest_tempo uses it as the last boundary.
    song_.bpm = longest_tempo();
    LUM_TRACE("song.bpm {}", song_.bpm);
    report_controllers();
    report_families();
  }

  // The tempo that holds longest, the earliest of equals; 120 without one.
  std::uint32_t longest_tempo() {
    // Each tempo holds until the next entry, and appending end_tick closes the last one, so this
    // runs once. With {0,120}, {0,90}, {32768,140} and end 65536, both 90 and 140 hold 32768
    // ticks, and 90, the earlier, wins.
    tempos_.push_back({song_.end_tick, 120});
    std::uint32_t bpm = 120;
    std::int64_t longest = 0;
    for (std::size_t i = 0; i + 1 < tempos_.size(); ++i) {
      const std::int64_t stretch = std::int64_t{tempos_[i + 1].first} - tempos_[i].first;
      if (stretch > longest) {
        longest = stretch;
        bpm = tempos_[i].second;
      }
    }
    return bpm;
  }

  void report_controllers() const {
    std::vector<std::size_t> used;
    for (std::size_t k = 0; k < controller_counts_.size(); ++k)
      if (controller_counts_[k] > 0) used.push_back(k);
    // Most used first; equal counts keep controller order.
    std::stable_sort(used.begin(), used.end(),
                     [&](std::size_t x, std::size_t y) { return controller_counts_[x] > controller_counts_[y]; });
    for (const auto k : used) {
      const char* name = controller_name(static_cast<std::uint8_t>(k));
      LUM_INFO("cc {}:{}, count {}", k, name ? fmt::format("Some({})", name) : std::string("None"), controller_counts_[k]);
    }
  }

  void report_families() const {
    std::array<std::size_t, 16> counts{};
    // Every channel counts, including unused ones with program 0; & 0x7F keeps the family index
    // within 16.
    for (const auto& ch : song_.channels) ++counts[(ch.program & 0x7F) / 8];
    std::vector<std::size_t> used;
    for (std::size_t f = 0; f < counts.size(); ++f)
      if (counts[f] > 0) used.push_back(f);
    std::stable_sort(used.begin(), used.end(), [&](std::size_t x, std::size_t y) { return counts[x] > counts[y]; });
    std::vector<std::string> pairs;
    for (const auto f : used)
      pairs.push_back(fmt::format("({}, {})", counts[f], family_name(static_cast<InstrumentFamily>(f))));
    LUM_INFO("[{}]", fmt::join(pairs, ", "));
  }

  const tenlo::MidiFile& file_;
  const std::int64_t division_;
  Song song_;
  std::array<ChannelWork, 16> work_;
  std::array<std::size_t, 128> controller_counts_{};
  // Pairs of (song tick, bpm) in read order, seeded with 120 at tick 0.
  std::vector<std::pair<std::int32_t, std::uint32_t>> tempos_{{0, 120}};
  // 256 pitch slots for each of 16 channels, indexed pitch * 16 + channel.
  std::vector<Sounding> sounding_;
  std::size_t note_count_ = 0;
  double velocity_sum_ = 0;
};

}  // namespace

Song analyze_song(const tenlo::MidiFile& file, std::string name) { return Analysis(file, std::move(name)).run(); }

std::optional<Song> load_song_file(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    LUM_ERROR("couldn't access file metadata");
    return std::nullopt;
  }
  // A path without a file stem keeps the new song's name.
  std::string name = sanitize_utf8(path.stem().native());
  if (name.empty()) name = "none";
  auto file = tenlo::read_midi_file(path);
  if (!file) {
    LUM_ERROR("midi file loading failed: {}", tenlo::to_string(file.error()));
    return std::nullopt;
  }
  auto format1 = tenlo::smf_to_format1(*file);
  if (!format1) {
    LUM_ERROR("midi file type 0 to 1 conversion failed");
    return std::nullopt;
  }
  return analyze_song(*format1, std::move(name));
}

}  // namespace lum::ruvo
