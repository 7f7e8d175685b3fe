// A file written through zlib as one gzip member, which zcat reads after those before it.
#include "analysis/gzip_output.h"

#include <zlib.h>

struct GzipOutput::Stream {
  z_stream z{};
  // No time and no system in the header: the same lines give the same bytes on every
  // system, whenever they are written.
  gz_header header{};
  bool ready = false;  // deflateInit2 succeeded
};

GzipOutput::GzipOutput(std::unique_ptr<OutputFile> inner)
    : inner_(std::move(inner)), stream_(std::make_unique<Stream>()) {
  // 15 + 16: the largest window, with a gzip header and trailer around the data.
  // The fastest level: a night's run archives while the board waits, and log lines still
  // shrink to about a quarter.
  stream_->ready =
      deflateInit2(&stream_->z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  stream_->header.os = 255;  // unknown
  if (stream_->ready && deflateSetHeader(&stream_->z, &stream_->header) != Z_OK) {
    deflateEnd(&stream_->z);
    stream_->ready = false;
  }
}

GzipOutput::~GzipOutput() {
  if (stream_->ready) deflateEnd(&stream_->z);
}

bool GzipOutput::Deflate(std::string_view bytes, bool finish, std::string* err) {
  if (!stream_->ready) {
    *err = "zlib could not start";
    return false;
  }
  if (ended_) {
    *err = "written after its gzip member ended";
    return false;
  }
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  char out[1 << 16];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    const int result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_ERROR) {
      *err = "zlib failed";
      return false;
    }
    const size_t made = sizeof out - z.avail_out;
    if (made && !inner_->Write(std::string_view(out, made), err)) return false;
    if (finish ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) break;
  }
  if (finish) ended_ = true;
  return true;
}

bool GzipOutput::Write(std::string_view bytes, std::string* err) {
  // zlib takes at most 4 GiB at once.
  constexpr size_t kMost = 1u << 30;
  while (bytes.size() > kMost) {
    if (!Deflate(bytes.substr(0, kMost), false, err)) return false;
    bytes.remove_prefix(kMost);
  }
  return Deflate(bytes, false, err);
}

bool GzipOutput::Sync(std::string* err) {
  if (!ended_ && !Deflate(std::string_view(), true, err)) return false;
  return inner_->Sync(err);
}

bool GzipOutput::Close(std::string* err) {
  std::string ignored;
  const bool ended = ended_ || Deflate(std::string_view(), true, err);
  // Closed even after a failure, so the file is not left open; the first failure stands.
  const bool closed = inner_->Close(ended ? err : &ignored);
  return ended && closed;
}
