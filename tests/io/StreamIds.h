// Helpers for tests of the streams' failure paths.
#pragma once

#include "base/Exception.h"
#include "io/FileIO.h"
#include "support/ThrownId.h"

#include <functional>
#include <vector>

// Every write and read of a file stream, each as a call of its own, in the
// order of the FileIO operators.
inline std::vector<std::function<void()>> everyWriteAndRead(FileIO& io) {
    return {
        [&] { io << static_cast<unsigned char>('a'); },
        [&] { io << 'a'; },
        [&] { io << static_cast<uint16_t>(1); },
        [&] { io << static_cast<int16_t>(1); },
        [&] { io << static_cast<uint32_t>(1); },
        [&] { io << static_cast<int32_t>(1); },
        [&] { io << MString("x"); },
        [&] {
            const unsigned char bytes[] = {'a', 'b'};
            io.writeBytes(bytes, sizeof bytes);
        },
        [&] {
            unsigned char v;
            io >> v;
        },
        [&] {
            char v;
            io >> v;
        },
        [&] {
            uint16_t v;
            io >> v;
        },
        [&] {
            int16_t v;
            io >> v;
        },
        [&] {
            uint32_t v;
            io >> v;
        },
        [&] {
            int32_t v;
            io >> v;
        },
        [&] {
            MString v("ab");
            io >> v;
        },
    };
}
