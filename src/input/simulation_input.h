// Reading of one simulation: keyword lines dispatched to the block readers.
#pragma once

namespace velquar {

class LineReader;
struct reading_context;

// Reads one simulation from the read stream; returns 1, or LINE_EOF when
// the stream ended before any keyword.
int read_simulation_input(reading_context& ctx);

// Reads (and echoes) the lines of a block whose reader is not part of this
// program, up to the next keyword line or the end of the file.
void skip_block(LineReader& reader, const char* context);

}  // namespace velquar
