// The player engine: opening an animation file into the frame record and the
// delta stream (delta files here, FLI/FLC files through the FLI/FLC reader),
// reading the key frame again before a new playback, and the playback step,
// which advances a playback by one frame: it applies the next frame of the
// stream to the frame record and has the observer present it. The window
// calls the step again after its pacing, from a timer. No Qt and no event
// pumping: messages go through the host seam, frames to the
// PlaybackObserver.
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

// Opens state.parameters.fileName and reads it: a file starting with "FORM" as a
// delta file, any other through the FLI/FLC reader. Releases the current
// frame record first, whatever happens. 1 when the frame record, deltaType
// and the stream are ready (delta.pos 0), else 0 after a message.
// *fileRead, when given, tells whether the file could be opened and its
// first four bytes read (the window then shows the file's name even when
// the rest of the reading failed).
int LoadAnimation(Host* owner, PlayerState& state, bool* fileRead = nullptr);

// Takes over the animation that `incoming` has read (LoadAnimation on a
// state of its own): the frame record, the records, the stream, the frame
// count and time, and the file name. What `state` held before is released.
// So a player keeps what it plays until a new file has been read whole.
void TakeAnimation(PlayerState& state, PlayerState&& incoming);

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
// delta.pos becomes 0. 1 or 0 after a message.
int ReloadKeyFrame(Host* owner, PlayerState& state, PlaybackObserver& observer);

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

// What one frame step of a pass did: presented a frame, or ended the pass
// (the stream ended, a record would reach outside the pixel array or be cut
// off by the stream's end, or presentation failed).
enum class FrameStep { Presented, PassEnded };

// One frame of a delta file's pass from delta.pos: applies the frame's
// records and presents the frame. The unit of the records is the current
// deltaType's (0, 1, 2); other values end the pass at once. A damaged
// record sets frameDamaged.
FrameStep StepDeltaFrame(PlaybackObserver& observer, PlayerState& state);

// One pass over the delta stream from delta.pos, frame step after frame
// step, without pacing, until the pass ends or `frameLimit` frames (when
// not negative) have been presented: for tests, benchmarks and fuzzing.
// The members differ in the record unit they accept.
void PlayByteDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit = -1);
void PlayWordDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit = -1);
void PlayDWordDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit = -1);
// The member for the current deltaType (0, 1, 2); other values play nothing.
void PlayDeltas(PlaybackObserver& observer, PlayerState& state, int frameLimit = -1);

// Reads an FLI/FLC file whose header is at the stream's current position
// (offset 0) through the FLI/FLC reader into the player's state: state.dib
// holds the first frame, state.delta every later frame, state.firstFrame
// the copy to start over from, deltaType is kFliDelta and the header record
// is cleared. On failure the message has been shown, the state is left as
// it was, and 0 is returned.
int OpenFli(Host* owner, std::FILE* stream, PlayerState& state);

// Empties state.dirtyRect before the first frame step of an FLI/FLC pass.
void BeginFliPass(PlayerState& state);

// One frame of an FLI/FLC pass from state.delta.pos: decodes the frame and
// presents it. A frame that cannot be decoded puts state.firstFrame back
// into the frame record, so that the next pass starts from the first frame,
// and, where frames follow it, sets frameDamaged: that pass shows the first
// frame, which a pass the ring frame ended has already shown.
FrameStep StepFliFrame(PlaybackObserver& observer, PlayerState& state);

// One pass from state.delta.pos (BeginFliPass, then frame steps until the
// pass ends or `frameLimit` frames, when not negative, have been presented),
// without pacing. Returns the number of frames presented.
int PlayFli(PlaybackObserver& observer, PlayerState& state, int frameLimit = -1);

// What a playback step did: presented a frame (the caller paces, then steps
// again unless the playback was paused or the program is ending), or ended
// the playback (every pass played, a first frame that could not be shown, a
// key frame that could not be read again, or a pass that ended while
// paused or quitting).
enum class PlaybackStep { Presented, Ended };

// Starts a playback at the first pass of state.parameters.passCount.
void BeginPlayback(PlayerState& state);

// Advances the playback by one frame. At the start of a pass: after a pass
// that ended on a damaged record (delta file) the key frame is read again
// and shown; on the first pass, and on every pass of an FLI/FLC file, the
// frame record is shown as it stands (the key frame, or the first frame
// again after the ring frame). Otherwise the next frame of the pass is
// decoded and presented; when the pass ends, the next begins from the
// stream's start (delta.pos 0) in the same step. A delta file thus shows its
// key frame once, then frames 2 to n and frame 1 again (the closing delta)
// in every pass. Messages of a reload go to `owner`.
PlaybackStep StepPlayback(Host* owner, PlayerState& state, PlaybackObserver& observer);

// Shows frame `frame` (1 = the first; held to the file's frame count) of
// the loaded animation outside a playback: the first frame is made current
// again (ReloadKeyFrame), the frames up to the one asked for are decoded
// without being shown, and that one is presented whole. progress.frame
// tells the frame shown. 1, or 0 after a message (nothing shown).
int ShowFrame(Host* owner, PlayerState& state, PlaybackObserver& observer, std::int32_t frame);
