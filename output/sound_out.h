// The sounds' way out: each sound planned once as a WAV file (its name and
// size), its header encoded, then handed to the run's destination piece by
// piece.
#pragma once

#include <cstdint>

#include "engine/conversion_context.h"
#include "engine/media.h"
#include "output/destination.h"

namespace qar {

// A sound on its way to its file. It stays where it is from BeginSound to
// EndSound: the destination holds pointers into it.
struct SoundStream {
    char path[1024] = {};  // wider than an output path, so that a warning shows the whole name
    Sound sound;           // as BeginSound was told of it
    StreamFile file;
};

// BeginSound plans OutputFolder + prefix + suffix + ".WAV" into stream.path
// and begins its file with its header: Fault::None, or Fault::WriteFailed
// after its warning ("ファイルが書けません." for a path over 255 characters
// or data over the 4 GiB a RIFF size can tell, or the destination's). Then
// PutSoundPiece for each piece of its 16-bit samples (interleaved when it
// has two channels), when WantsSoundPieces; EndSound once after every
// BeginSound that succeeded, `complete` false when its input ended inside it
// (the file is then dropped without a word). A failed piece is told by
// EndSound, and so is a file that passes the game file's output limit.
Fault BeginSound(ConversionContext& context, const Sound& sound, SoundStream& stream);
bool WantsSoundPieces(const ConversionContext& context);
Fault PutSoundPiece(ConversionContext& context, SoundStream& stream, Bytes samples);
Fault EndSound(ConversionContext& context, SoundStream& stream, bool complete);

// The three steps at once for samples in memory (their size is the sound's).
Fault PutSound(ConversionContext& context, Sound sound, Bytes samples);

}  // namespace qar
