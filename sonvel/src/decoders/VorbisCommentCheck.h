// A look at the comment header of an Ogg Vorbis stream before stb_vorbis reads it. Debian's
// stb_vorbis takes the header's vendor length, comment count and comment lengths as they come:
// lengths near or beyond 2^31 make it write outside its memory, and a comment list it cannot
// allocate makes it crash while cleaning up. This check walks the stream exactly as the library
// does, refuses such headers and tells how much room the library needs for the rest. Reads
// only; any thread.
#pragma once

namespace sonvel {

class StreamCursorInterface;

// For the stream at the cursor's position (which is left anywhere): the bytes stb_vorbis will
// allocate for the comment header, rounded as it rounds them; 0 when stb_vorbis will refuse the
// stream before its comment header; -1 when the comment header's sizes do not fit its packet
// (the packet is damaged or cut off).
long long VorbisCommentHeaderBytes(StreamCursorInterface* stream);

}  // namespace sonvel
