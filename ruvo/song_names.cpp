// Names the song report prints: General MIDI programs and families, controllers.
#include <array>

#include "ruvo/song.hpp"

namespace lum::ruvo {

namespace {

// Indexed by General MIDI program number 0-127 in order; program_name masks its argument to 7
// bits, so every byte value lands inside these 128 entries.
constexpr std::array<const char*, 128> programs{
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet (Clavi)",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1 (fast)", "String Ensemble 2 (slow)", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Choir", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Family names in General MIDI family order, indexed by the InstrumentFamily value; family_name
// masks that value to 4 bits, so no value can index past these 16 entries.
constexpr std::array<const char*, 16> families{
    "Piano", "ChromaticPerc", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass",
    "Reed", "Pipe", "SynthLead", "SynthPad", "SynthEffect", "Ethnic", "Percussive", "SpecialFx",
};

// Pairs a controller number with the name the report prints for it.
struct NamedController {
  std::uint8_t number;
  const char* name;
};

// Sparse table in ascending number order with each number listed once; numbers absent from it,
// such as 3, 9, 14 to 31 or 122, have no name and controller_name gives nullptr for them.
constexpr NamedController controllers[] = {
    {0, "BankSelectMsb"}, {1, "ModWheel"}, {2, "Breath"}, {4, "Foot"}, {5, "PortaTime"},
    {6, "DataEntryMsb"}, {7, "Volume"}, {8, "Balance"}, {10, "Pan"}, {11, "Expression"},
    {12, "Fx1"}, {13, "Fx2"}, {32, "BankSelectLsb"}, {38, "DataEntryLsb"}, {64, "SustainPedalOnOff"},
    {65, "PortaOnOff"}, {66, "SostenutoPedalOnOff"}, {67, "SoftPedalOnOff"}, {68, "LegatoOnOff"},
    {69, "Hold2"}, {70, "SoundVariation"}, {71, "FilterReso"}, {72, "Release"}, {73, "Attack"},
    {74, "FilterFreq"}, {75, "Decay"}, {76, "VibratoRate"}, {77, "VibratoDepth"}, {78, "VibratoDelay"},
    {84, "PortaAmount"}, {91, "Reverb"}, {92, "Tremolo"}, {93, "Chorus"}, {94, "Detune"},
    {95, "Phaser"}, {96, "DataInc"}, {97, "DataDec"}, {98, "NrpnLsb"}, {99, "NrpnMsb"},
    {100, "RpnLsb"}, {101, "RpnMsb"}, {120, "AllSoundsOff"}, {121, "ResetAllCtrls"},
    {123, "AllNotesOff"}, {124, "OmniModeOff"}, {125, "OmniModeOn"}, {126, "MonoMode"}, {127, "PolyMode"},
};

}  // namespace

// Example: program 130 (0x82) masks to 2 and gives Electric Grand Piano; the mask keeps any byte
// within the 128 entries.
const char* program_name(std::uint8_t program) { return programs[program & 0x7F]; }

// A family value of 16 or more wraps instead of reading past the array; for example 17 reads entry
// 1, ChromaticPerc.
const char* family_name(InstrumentFamily family) { return families[static_cast<std::size_t>(family) & 0x0F]; }

// Linear search over the controllers table, returning the first match; a null result means the
// number has no name, as for 3 or 122.
const char* controller_name(std::uint8_t number) {
  for (const auto& c : controllers)
    if (c.number == number) return c.name;
  return nullptr;
}

}  // namespace lum::ruvo
