// Where an encoder puts the bytes of one file, in order: a function and its
// user, like the hooks. An encoder knows no file; the run's destination gives
// it a ByteOut that writes them, counts them or drops them.
#pragma once

#include "engine/byte_reader.h"
#include "engine/fault.h"

namespace qar {

struct ByteOut {
    // Takes the next bytes; Fault::None, or the fault that ends the file.
    Fault (*Put)(void* user, Bytes bytes) = nullptr;
    void* user = nullptr;
};

inline Fault PutBytes(const ByteOut& out, Bytes bytes) {
    return bytes.empty() ? Fault::None : out.Put(out.user, bytes);
}

}  // namespace qar
