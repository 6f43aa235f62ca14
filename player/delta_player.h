// The player's reading side: opening an animation file into the frame record
// and the delta stream (delta files here, FLI/FLC files through the FLI/FLC
// reader), reading the key frame again before a new playback, and the three
// delta decoders that apply the stream to the frame record one frame at a
// time while the window shows each frame. No Qt: messages go through the
// host seam, presentation and pacing through PlaybackHost.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "exec/host.h"
#include "player/player_state.h"

// Message texts of the delta-file reading.
inline constexpr const char* kCannotOpenDeltafile = "Cannot open deltafile";
inline constexpr const char* kErrorReadingDeltafile = "Error reading deltafile";
inline constexpr const char* kInvalidDeltafile = "Invalid deltafile";
inline constexpr const char* kNonSupportedDeltaFormat = "Non supported delta format";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kDeltafileReadError = "Deltafile read error";
// A delta chunk that comes before the key frame chunk has no frame to apply to.
inline constexpr const char* kDeltaBeforeKeyFrame = "Invalid deltafile: delta frame before the key frame";
// The header chunk names a delta type other than 0, 1 and 2 ("%u": the type).
inline constexpr const char* kNonSupportedDeltaType = "Non supported delta type %u";

// Opens state.fileName and reads it: a file starting with "FORM" as a
// delta file, any other through the FLI/FLC reader. Releases the current
// frame record first, whatever happens. 1 when the frame record, deltaType
// and the stream are ready (deltaPos 0), else 0 after a message.
// *fileRead, when given, tells whether the file could be opened and its
// first four bytes read (the window then shows the file's name even when
// the rest of the reading failed).
int LoadAnimation(Host* owner, PlayerState& state, bool* fileRead = nullptr);

// The delta-file branch of LoadAnimation: walks the file (stream at offset
// 0) and takes over its key frame, header and delta stream into `state`.
// 1 or 0.
int ReadDeltaFile(Host* owner, std::FILE* stream, PlayerState& state);

// Reads a key frame's BMP image from the current position of the stream;
// `available` bytes may belong to it. Gives the new record, or null after
// showing the reading's message.
std::unique_ptr<Dib> ReadDib(Host* owner, std::FILE* stream, std::uint64_t available);

// Makes the first frame current again before a new playback. FLI/FLC: the
// kept first frame is copied back into the frame record. Delta file: the
// key frame is read again from the file and the device bitmap made anew.
// deltaPos becomes 0. 1 or 0 after a message.
int ReloadKeyFrame(Host* owner, PlayerState& state, PlaybackHost& playback);

// Releases the frame record; nothing happens when there is none.
void FreeDib(PlayerState& state);

// Read the next value of the delta stream and advance its position. When
// fewer bytes remain they give the end marker and do not advance:
// 0xFFFFFFFE, 0xFFFE and 0.
inline constexpr std::uint32_t kStreamEndU32 = 0xFFFFFFFEu;
inline constexpr std::uint16_t kStreamEndU16 = 0xFFFEu;
std::uint32_t ReadStreamU32(DeltaStream& stream);
std::uint16_t ReadStreamU16(DeltaStream& stream);
std::uint8_t ReadStreamU8(DeltaStream& stream);

// One pass over the delta stream from deltaPos: applies a frame's records,
// presents the frame and paces, until the stream ends, a record would reach
// outside the pixel array or be cut off by the stream's end, or presentation
// or pacing stops the pass. The members differ in the record unit.
void PlayByteDeltas(PlaybackHost& playback, PlayerState& state);
void PlayWordDeltas(PlaybackHost& playback, PlayerState& state);
void PlayDWordDeltas(PlaybackHost& playback, PlayerState& state);
// The member for the current deltaType (0, 1, 2); other values play nothing.
void PlayDeltas(PlaybackHost& playback, PlayerState& state);

// Reads an FLI/FLC file whose header is at the stream's current position
// (offset 0) through the FLI/FLC reader into the player's state: state.dib
// holds the first frame, state.delta every later frame, state.firstFrame
// the copy to start over from, deltaType is kFliDelta and the header record
// is cleared. On failure the message has been shown, the state is left as
// it was, and 0 is returned.
int OpenFli(Host* owner, std::FILE* stream, PlayerState& state);

// One pass from state.delta.pos: empties state.dirtyRect, then decodes
// every frame, presents it (PresentFliFrame) and paces (PumpMessages), until
// the stream ends, a frame cannot be decoded, or presentation or pacing ends
// the pass. A frame that cannot be decoded puts state.firstFrame back into
// the frame record, so that the next pass starts from the first frame as it
// does after the ring frame. Returns the number of frames presented.
int PlayFli(PlaybackHost& host, PlayerState& state);
