/*
 * Implements the WASI preview 1 host functions over a bounds-checked view of module memory, all
 * with one signature so the kFunctions table can map names to bodies. Each call takes the low 32
 * bits of its 64-bit arguments through u32, checks every guest pointer through Mem before touching
 * memory, and answers an errno. All state lives in the WasiContext: the descriptor slots that
 * fd_close and fd_renumber change, the read position in standard input, the two output strings
 * whose capacities fd_write enforces, the random counter and the recorded stop. Descriptors 0-2
 * are the only ones; file, path and socket calls just pick the errno a pipe or a missing
 * descriptor gives.
 */
#include "cv-wasm/wasi.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace cv::wasm {

namespace {

using namespace wasi_errno;
using Args = const std::uint64_t*;

// The filetype byte fd_fdstat_get writes for every standard descriptor.
constexpr std::uint8_t kFiletypeUnknown = 0;
// Rights of the standard descriptors: fd_read or fd_write, and poll.
constexpr std::uint64_t kRightFdRead = 1u << 1;
constexpr std::uint64_t kRightFdWrite = 1u << 6;
constexpr std::uint64_t kRightPollFdReadwrite = 1u << 27;

// Bounds-checked little-endian access to the module's memory.
class Mem {
 public:
  explicit Mem(MemoryView v) : v_(v) {}
  // Checks ptr <= size first and then len against size - ptr, so ptr + len is never formed and
  // cannot wrap; e.g. size 4096, ptr 4094, len 7 fails because 7 > 2. An empty range ending
  // exactly at size is accepted.
  bool in(std::uint64_t ptr, std::uint64_t len) const { return ptr <= v_.size && len <= v_.size - ptr; }
  std::uint8_t* at(std::uint64_t ptr) const { return v_.data + ptr; }
  template <class T>
  bool put(std::uint64_t ptr, T value) const {
    if (!in(ptr, sizeof(T))) return false;
    std::memcpy(at(ptr), &value, sizeof(T));  // the host is little-endian, as WebAssembly
    return true;
  }
  template <class T>
  bool get(std::uint64_t ptr, T& value) const {
    // On failure value is left untouched, so callers that ignore the result keep their
    // zero-initialized default.
    if (!in(ptr, sizeof(T))) return false;
    std::memcpy(&value, at(ptr), sizeof(T));
    return true;
  }

 private:
  MemoryView v_;
};

// Arguments arrive widened to 64 bits; i32 parameters are the low 32 bits, anything above is
// dropped.
std::uint32_t u32(Args a, int i) { return static_cast<std::uint32_t>(a[i]); }

// The stream a descriptor names (0 input, 1 output, 2 error), or -1.
int stream_of(const WasiContext& c, std::uint32_t fd) { return fd < 3 ? c.slots_[fd] : -1; }

// ---- arguments and environment ----------------------------------------------------
std::uint32_t strings_sizes(const std::vector<std::string>& list, Mem m, std::uint32_t count_ptr,
                            std::uint32_t size_ptr) {
  // Each string counts its bytes plus a terminating NUL; the default args {"module"} give count 1
  // and size 7.
  std::uint64_t size = 0;
  for (const auto& s : list) size += s.size() + 1;
  // The size is stored truncated to 32 bits; a fault on the size pointer comes after the count may
  // already have been written.
  if (!m.put(count_ptr, static_cast<std::uint32_t>(list.size())) || !m.put(size_ptr, static_cast<std::uint32_t>(size)))
    return kFault;
  return kSuccess;
}
std::uint32_t strings_get(const std::vector<std::string>& list, Mem m, std::uint32_t ptrs, std::uint32_t buf) {
  // p is where the next string goes: strings are packed back to back with their NULs, and pointer
  // i goes in the 32-bit slot at ptrs + 4*i.
  std::uint64_t p = buf;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& s = list[i];
    // Both the pointer slot and the whole string with its NUL are checked before copying, so a
    // fault may leave earlier strings written but never writes out of bounds; e.g. ptrs 4094 fails
    // on the first 4-byte slot.
    if (!m.put(ptrs + std::uint64_t{4} * i, static_cast<std::uint32_t>(p)) || !m.in(p, s.size() + 1)) return kFault;
    std::memcpy(m.at(p), s.data(), s.size());
    *m.at(p + s.size()) = 0;
    p += s.size() + 1;
  }
  return kSuccess;
}
// args_get and environ_get take (pointer array, string buffer); the sizes calls take (count
// pointer, total-size pointer).
std::uint32_t args_get(WasiContext& c, MemoryView v, Args a) { return strings_get(c.setup_.args, Mem(v), u32(a, 0), u32(a, 1)); }
std::uint32_t args_sizes_get(WasiContext& c, MemoryView v, Args a) {
  return strings_sizes(c.setup_.args, Mem(v), u32(a, 0), u32(a, 1));
}
std::uint32_t environ_get(WasiContext& c, MemoryView v, Args a) { return strings_get(c.setup_.env, Mem(v), u32(a, 0), u32(a, 1)); }
std::uint32_t environ_sizes_get(WasiContext& c, MemoryView v, Args a) {
  return strings_sizes(c.setup_.env, Mem(v), u32(a, 0), u32(a, 1));
}

// ---- clocks -------------------------------------------------------------------------
constexpr std::uint32_t kClockRealtime = 0;
constexpr std::uint32_t kClockMonotonic = 1;

std::uint64_t wall_ns(const WasiContext& c) {
  // A wall clock before the epoch reads as 0, since the result is unsigned.
  if (c.setup_.wall_seconds < 0) return 0;
  auto s = static_cast<std::uint64_t>(c.setup_.wall_seconds);
  // Saturates rather than wraps; the minus one leaves room so a wall_nanos below 1000000000 can be
  // added without wrapping.
  if (s > std::numeric_limits<std::uint64_t>::max() / 1000000000u - 1) return std::numeric_limits<std::uint64_t>::max();
  // E.g. 1704161045 seconds and 7 nanoseconds give 1704161045000000007; the clock never moves, so
  // every call returns the same value.
  return s * 1000000000u + c.setup_.wall_nanos;
}
// Without a monotonic hook the clock reads 0.
std::uint64_t monotonic_ns(const WasiContext& c) { return c.setup_.monotonic_ns ? c.setup_.monotonic_ns() : 0; }

std::uint32_t clock_res_get(WasiContext&, MemoryView v, Args a) {
  std::uint32_t id = u32(a, 0);
  // Both supported clocks report a resolution of 1 nanosecond.
  if (id == kClockRealtime || id == kClockMonotonic) return Mem(v).put(u32(a, 1), std::uint64_t{1}) ? kSuccess : kFault;
  // Ids 2 and 3 are WASI's process and thread CPU-time clocks, answered as not supported; any
  // larger id is invalid.
  return id <= 3 ? kNotsup : kInval;
}
// The i64 precision argument is ignored; the result pointer is the third argument.
std::uint32_t clock_time_get(WasiContext& c, MemoryView v, Args a) {
  std::uint32_t id = u32(a, 0);
  std::uint64_t now = 0;
  if (id == kClockRealtime) now = wall_ns(c);
  else if (id == kClockMonotonic) now = monotonic_ns(c);
  else return id <= 3 ? kNotsup : kInval;
  return Mem(v).put(u32(a, 2), now) ? kSuccess : kFault;
}

// ---- descriptors --------------------------------------------------------------------
// Descriptors 0-2 are pipes: no seeking, no file attributes, no directory.
std::uint32_t on_pipe(WasiContext& c, std::uint32_t fd, std::uint32_t pipe_answer) {
  // For calls meaningless on a pipe: a closed or out-of-range descriptor gets kBadf, an open one
  // gets the caller's chosen errno.
  return stream_of(c, fd) < 0 ? kBadf : pipe_answer;
}
std::uint32_t fd_advise(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
std::uint32_t fd_allocate(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
std::uint32_t fd_close(WasiContext& c, MemoryView, Args a) {
  std::uint32_t fd = u32(a, 0);
  if (stream_of(c, fd) < 0) return kBadf;
  // Closing only marks the slot -1; output already in out_ stays, and no call here reopens the
  // slot, because fd_renumber needs both descriptors open.
  c.slots_[fd] = -1;
  return kSuccess;
}
std::uint32_t fd_datasync(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kInval); }
std::uint32_t fd_sync(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kInval); }
std::uint32_t fd_fdstat_get(WasiContext& c, MemoryView v, Args a) {
  int s = stream_of(c, u32(a, 0));
  if (s < 0) return kBadf;
  Mem m(v);
  std::uint32_t p = u32(a, 1);
  // The 24-byte fdstat is checked whole and zeroed first, so flags and inheriting rights read as 0
  // and only filetype (offset 0) and base rights (offset 8) carry values.
  if (!m.in(p, 24)) return kFault;
  std::memset(m.at(p), 0, 24);
  m.put(p, kFiletypeUnknown);
  // Rights follow the stream, not the descriptor number: input holds the read right, the outputs
  // the write right, and every stream the poll right.
  m.put(p + 8, (s == 0 ? kRightFdRead : kRightFdWrite) | kRightPollFdReadwrite);
  return kSuccess;
}
std::uint32_t fd_fdstat_set_flags(WasiContext& c, MemoryView, Args a) {
  // Only clearing every flag is accepted; any flag bit gives kNotsup.
  return on_pipe(c, u32(a, 0), u32(a, 1) == 0 ? kSuccess : kNotsup);
}
std::uint32_t fd_fdstat_set_rights(WasiContext& c, MemoryView, Args a) {
  int s = stream_of(c, u32(a, 0));
  if (s < 0) return kBadf;
  std::uint64_t held = (s == 0 ? kRightFdRead : kRightFdWrite) | kRightPollFdReadwrite;
  // Rights can only be kept, never added: base rights outside the held set, or any inheriting
  // right, give kNotcapable. Nothing is stored, so fd_fdstat_get keeps reporting the full set.
  return (a[1] & ~held) || a[2] ? kNotcapable : kSuccess;
}
std::uint32_t fd_filestat_get(WasiContext& c, MemoryView v, Args a) {
  if (stream_of(c, u32(a, 0)) < 0) return kBadf;
  Mem m(v);
  // For a pipe, all 64 bytes of the filestat read as zero.
  if (!m.in(u32(a, 1), 64)) return kFault;
  std::memset(m.at(u32(a, 1)), 0, 64);
  return kSuccess;
}
std::uint32_t fd_filestat_set_size(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kInval); }
std::uint32_t fd_filestat_set_times(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kInval); }
std::uint32_t fd_pread(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
std::uint32_t fd_pwrite(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
// No directory is preopened, so every descriptor, 0-2 included, answers kBadf.
std::uint32_t fd_prestat_get(WasiContext&, MemoryView, Args) { return kBadf; }
std::uint32_t fd_prestat_dir_name(WasiContext&, MemoryView, Args) { return kBadf; }
std::uint32_t fd_readdir(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kNotdir); }
std::uint32_t fd_seek(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
std::uint32_t fd_tell(WasiContext& c, MemoryView, Args a) { return on_pipe(c, u32(a, 0), kSpipe); }
std::uint32_t fd_renumber(WasiContext& c, MemoryView, Args a) {
  std::uint32_t from = u32(a, 0), to = u32(a, 1);
  if (stream_of(c, from) < 0 || stream_of(c, to) < 0) return kBadf;
  // Moves the stream into `to` and closes `from`, so no two descriptors share a stream; with from
  // == to nothing changes. Both must already be open.
  c.slots_[to] = c.slots_[from];
  if (from != to) c.slots_[from] = -1;
  return kSuccess;
}

// The iovec list (buffer, length pairs) with every buffer inside memory.
bool read_iovs(Mem m, std::uint32_t iovs, std::uint32_t count, std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
  // The array of 8-byte entries (32-bit buffer, 32-bit length) is checked once as a whole, so the
  // per-entry gets below stay in bounds; each buffer is then checked on its own. A count of 0
  // gives an empty list.
  if (!m.in(iovs, std::uint64_t{8} * count)) return false;
  out.clear();
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t buf = 0, len = 0;
    m.get(iovs + 8 * std::uint64_t{i}, buf);
    m.get(iovs + 8 * std::uint64_t{i} + 4, len);
    // One out-of-range buffer rejects the whole call before any byte moves.
    if (!m.in(buf, len)) return false;
    out.emplace_back(buf, len);
  }
  return true;
}

std::uint32_t fd_read(WasiContext& c, MemoryView v, Args a) {
  int s = stream_of(c, u32(a, 0));
  if (s < 0) return kBadf;
  // Only stream 0 is readable; a closed descriptor was already refused above.
  if (s != 0) return kBadf;
  Mem m(v);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> iovs;
  // nread is checked before copying, so a fault leaves the input position untouched.
  if (!read_iovs(m, u32(a, 1), u32(a, 2), iovs) || !m.in(u32(a, 3), 4)) return kFault;
  const std::string& in = c.setup_.stdin_bytes;
  std::uint64_t total = 0;
  for (auto [buf, len] : iovs) {
    // Fills buffers in order from stdin_pos_; a buffer filled short means input ran out, so later
    // buffers are skipped. E.g. 9 input bytes at position 4 into a 100-byte buffer copy 5, and the
    // next call copies 0, the end of input.
    std::size_t n = std::min<std::size_t>(len, in.size() - c.stdin_pos_);
    std::memcpy(m.at(buf), in.data() + c.stdin_pos_, n);
    c.stdin_pos_ += n;
    total += n;
    if (n < len) break;
  }
  m.put(u32(a, 3), static_cast<std::uint32_t>(total));
  return kSuccess;
}

std::uint32_t fd_write(WasiContext& c, MemoryView v, Args a) {
  int s = stream_of(c, u32(a, 0));
  // Input is not writable; streams 1 and 2 append to out_[1] and out_[2].
  if (s < 0 || s == 0) return kBadf;
  Mem m(v);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> iovs;
  if (!read_iovs(m, u32(a, 1), u32(a, 2), iovs) || !m.in(u32(a, 3), 4)) return kFault;
  std::uint64_t total = 0;
  // Lengths are summed in 64 bits, so many iovecs cannot wrap the total before the capacity check.
  for (auto [buf, len] : iovs) total += len;
  std::string& out = c.out_[s];
  // Capacity follows the stream, so a descriptor renumbered onto stream 1 shares standard output's
  // limit.
  std::size_t capacity = s == 1 ? c.setup_.stdout_capacity : c.setup_.stderr_capacity;
  // A pipe takes a write whole or not at all, and a refused write ends the run.
  if (total > capacity - out.size()) {
    // E.g. capacity 10 already holding 10 bytes refuses a 1-byte write: nothing is appended, the
    // stop is recorded and kIo returned.
    c.record_stop(WasiStop{WasiStop::Kind::Failure, 0, std::string(kPipeFullMessage)});
    return kIo;
  }
  // Appended only after the check passed, so each output holds whole writes only.
  for (auto [buf, len] : iovs) out.append(reinterpret_cast<const char*>(m.at(buf)), len);
  m.put(u32(a, 3), static_cast<std::uint32_t>(total));
  return kSuccess;
}

// ---- paths: no directory is open, so no path resolves --------------------------------
std::uint32_t path_at(WasiContext& c, std::uint32_t fd) { return on_pipe(c, fd, kNotdir); }
std::uint32_t path_create_directory(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_filestat_get(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_filestat_set_times(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_link(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_open(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_readlink(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_remove_directory(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
std::uint32_t path_rename(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }
// path_symlink's directory descriptor is its third argument, after the old path's pointer and
// length.
std::uint32_t path_symlink(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 2)); }
std::uint32_t path_unlink_file(WasiContext& c, MemoryView, Args a) { return path_at(c, u32(a, 0)); }

// ---- poll -----------------------------------------------------------------------------
constexpr std::uint8_t kEventClock = 0;
constexpr std::uint8_t kEventFdRead = 1;
constexpr std::uint8_t kEventFdWrite = 2;
constexpr std::uint16_t kSubclockAbstime = 1;

std::uint32_t poll_oneoff(WasiContext& c, MemoryView v, Args a) {
  Mem m(v);
  std::uint32_t in = u32(a, 0), out = u32(a, 1), n = u32(a, 2), nevents_ptr = u32(a, 3);
  // An empty subscription list is invalid rather than a wait on nothing.
  if (n == 0) return kInval;
  // Subscriptions are 48 bytes (userdata 0, tag 8, clock id or fd 16, timeout 24, flags 40) and
  // events 32 bytes; all n of each are checked here, so the gets and puts below stay in bounds.
  if (!m.in(in, std::uint64_t{48} * n) || !m.in(out, std::uint64_t{32} * n) || !m.in(nevents_ptr, 4)) return kFault;
  struct Event {
    std::uint64_t userdata;
    std::uint16_t error;
    std::uint8_t type;
    std::uint64_t nbytes;
  };
  std::vector<Event> ready;
  // A clock subscription still pending, with the nanoseconds left until it is due.
  struct Clock {
    std::uint64_t userdata;
    std::uint64_t wait;  // nanoseconds from now
    std::uint8_t valid;
  };
  std::vector<Clock> clocks;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t base = in + std::uint64_t{48} * i;
    std::uint64_t userdata = 0;
    std::uint8_t tag = 0;
    m.get(base, userdata);
    m.get(base + 8, tag);
    if (tag == kEventClock) {
      std::uint32_t id = 0;
      std::uint64_t timeout = 0;
      std::uint16_t flags = 0;
      m.get(base + 16, id);
      m.get(base + 24, timeout);
      m.get(base + 40, flags);
      // An unknown clock becomes an immediate event carrying kInval instead of failing the whole
      // call.
      if (id != kClockRealtime && id != kClockMonotonic) {
        ready.push_back({userdata, static_cast<std::uint16_t>(kInval), tag, 0});
        continue;
      }
      std::uint64_t wait = timeout;
      // An absolute timeout becomes a wait from the clock's current reading, 0 once it has passed;
      // e.g. monotonic now 1000 and timeout 5000 give a wait of 4000.
      if (flags & kSubclockAbstime) {
        std::uint64_t now = id == kClockRealtime ? wall_ns(c) : monotonic_ns(c);
        wait = timeout > now ? timeout - now : 0;
      }
      clocks.push_back({userdata, wait, 1});
    } else if (tag == kEventFdRead || tag == kEventFdWrite) {
      std::uint32_t fd = 0;
      m.get(base + 16, fd);
      int s = stream_of(c, fd);
      // Direction must match the stream: read only on stream 0, write only on an output. A
      // mismatch or closed descriptor gives an event carrying kBadf.
      if (s < 0 || (tag == kEventFdRead) != (s == 0)) {
        ready.push_back({userdata, static_cast<std::uint16_t>(kBadf), tag, 0});
        continue;
      }
      // Open descriptors are always ready: nbytes is the unread input, or the room left in the
      // output pipe.
      std::uint64_t nbytes = s == 0 ? c.setup_.stdin_bytes.size() - c.stdin_pos_
                                    : (s == 1 ? c.setup_.stdout_capacity : c.setup_.stderr_capacity) - c.out_[s].size();
      ready.push_back({userdata, 0, tag, nbytes});
    } else {
      // An unknown tag fails the whole call, with no events written.
      return kInval;
    }
  }
  if (ready.empty() && !clocks.empty()) {
    // Nothing is ready: wait for the earliest clock (the engine cuts the wait
    // short at the run's deadline) and report every clock due by then.
    std::uint64_t wait = std::min_element(clocks.begin(), clocks.end(), [](auto& x, auto& y) { return x.wait < y.wait; })->wait;
    // A zero wait or a missing sleep hook does not wait. Every clock whose wait is at most the
    // earliest fires; e.g. waits 5000 and 9000 sleep 5000 and report only the first.
    if (wait > 0 && c.setup_.sleep) c.setup_.sleep(wait);
    for (const auto& k : clocks)
      if (k.wait <= wait) ready.push_back({k.userdata, 0, kEventClock, 0});
  } else {
    // When something is already ready there is no wait, and only clocks due now (wait 0) join the
    // events.
    for (const auto& k : clocks)
      if (k.wait == 0) ready.push_back({k.userdata, 0, kEventClock, 0});
  }
  // Errors and descriptor events come in subscription order, then clocks. Each subscription gives
  // at most one event, so the count never exceeds n and the checked output area is enough.
  for (std::size_t i = 0; i < ready.size(); ++i) {
    std::uint64_t base = out + 32 * i;
    // Each record is zeroed first, so padding and the fd_readwrite flags at offset 24 read as 0.
    std::memset(m.at(base), 0, 32);
    m.put(base, ready[i].userdata);
    m.put(base + 8, ready[i].error);
    m.put(base + 10, ready[i].type);
    m.put(base + 16, ready[i].nbytes);
  }
  m.put(nevents_ptr, static_cast<std::uint32_t>(ready.size()));
  return kSuccess;
}

// ---- process, random, sockets ----------------------------------------------------------
std::uint32_t proc_exit(WasiContext& c, MemoryView, Args a) {
  // Only records the exit and returns; the engine checks stop() after the call and ends the run.
  // The guest's u32 code is reinterpreted as signed.
  c.record_stop(WasiStop{WasiStop::Kind::Exit, static_cast<std::int32_t>(u32(a, 0)), {}});
  return kSuccess;
}
std::uint32_t proc_raise(WasiContext&, MemoryView, Args) { return kNosys; }
// Yielding has nothing to give way to and succeeds at once.
std::uint32_t sched_yield(WasiContext&, MemoryView, Args) { return kSuccess; }
std::uint32_t random_get(WasiContext& c, MemoryView v, Args a) {
  Mem m(v);
  std::uint32_t buf = u32(a, 0), len = u32(a, 1);
  if (!m.in(buf, len)) return kFault;
  // Bytes come from the context's shared counter, so the sequence continues across calls: two
  // 16-byte calls give 0-15, then 16-31.
  for (std::uint32_t i = 0; i < len; ++i) *m.at(buf + std::uint64_t{i}) = c.next_random();
  return kSuccess;
}
// Open standard descriptors are not sockets (kNotsock); others are kBadf.
std::uint32_t on_socket(WasiContext& c, std::uint32_t fd) { return on_pipe(c, fd, kNotsock); }
std::uint32_t sock_accept(WasiContext& c, MemoryView, Args a) { return on_socket(c, u32(a, 0)); }
std::uint32_t sock_recv(WasiContext& c, MemoryView, Args a) { return on_socket(c, u32(a, 0)); }
std::uint32_t sock_send(WasiContext& c, MemoryView, Args a) { return on_socket(c, u32(a, 0)); }
std::uint32_t sock_shutdown(WasiContext& c, MemoryView, Args a) { return on_socket(c, u32(a, 0)); }

// Each params string lists WASI's parameter types, 'I' marking 64-bit ones such as
// clock_time_get's precision; find_wasi_function scans the table in order and uses the first
// matching name.
constexpr WasiFunction kFunctions[] = {
    {"args_get", "ii", true, args_get},
    {"args_sizes_get", "ii", true, args_sizes_get},
    {"environ_get", "ii", true, environ_get},
    {"environ_sizes_get", "ii", true, environ_sizes_get},
    {"clock_res_get", "ii", true, clock_res_get},
    {"clock_time_get", "iIi", true, clock_time_get},
    {"fd_advise", "iIIi", true, fd_advise},
    {"fd_allocate", "iII", true, fd_allocate},
    {"fd_close", "i", true, fd_close},
    {"fd_datasync", "i", true, fd_datasync},
    {"fd_fdstat_get", "ii", true, fd_fdstat_get},
    {"fd_fdstat_set_flags", "ii", true, fd_fdstat_set_flags},
    {"fd_fdstat_set_rights", "iII", true, fd_fdstat_set_rights},
    {"fd_filestat_get", "ii", true, fd_filestat_get},
    {"fd_filestat_set_size", "iI", true, fd_filestat_set_size},
    {"fd_filestat_set_times", "iIIi", true, fd_filestat_set_times},
    {"fd_pread", "iiiIi", true, fd_pread},
    {"fd_prestat_get", "ii", true, fd_prestat_get},
    {"fd_prestat_dir_name", "iii", true, fd_prestat_dir_name},
    {"fd_pwrite", "iiiIi", true, fd_pwrite},
    {"fd_read", "iiii", true, fd_read},
    {"fd_readdir", "iiiIi", true, fd_readdir},
    {"fd_renumber", "ii", true, fd_renumber},
    {"fd_seek", "iIii", true, fd_seek},
    {"fd_sync", "i", true, fd_sync},
    {"fd_tell", "ii", true, fd_tell},
    {"fd_write", "iiii", true, fd_write},
    {"path_create_directory", "iii", true, path_create_directory},
    {"path_filestat_get", "iiiii", true, path_filestat_get},
    {"path_filestat_set_times", "iiiiIIi", true, path_filestat_set_times},
    {"path_link", "iiiiiii", true, path_link},
    {"path_open", "iiiiiIIii", true, path_open},
    {"path_readlink", "iiiiii", true, path_readlink},
    {"path_remove_directory", "iii", true, path_remove_directory},
    {"path_rename", "iiiiii", true, path_rename},
    {"path_symlink", "iiiii", true, path_symlink},
    {"path_unlink_file", "iii", true, path_unlink_file},
    {"poll_oneoff", "iiii", true, poll_oneoff},
    {"proc_exit", "i", false, proc_exit},
    {"proc_raise", "i", true, proc_raise},
    {"sched_yield", "", true, sched_yield},
    {"random_get", "ii", true, random_get},
    {"sock_accept", "iii", true, sock_accept},
    {"sock_recv", "iiiiii", true, sock_recv},
    {"sock_send", "iiiii", true, sock_send},
    {"sock_shutdown", "ii", true, sock_shutdown},
};
// The count must match the 46 stated in wasi.hpp; adding or dropping an entry fails the build.
static_assert(std::size(kFunctions) == 46);

}  // namespace

WasiContext::WasiContext(WasiSetup setup) : setup_(std::move(setup)) {}

std::uint8_t WasiContext::next_random() {
  std::uint8_t b = random_next_;
  // Cycles through 0..31: after 31 comes 0 again.
  random_next_ = static_cast<std::uint8_t>((random_next_ + 1) % 32);
  return b;
}

std::span<const WasiFunction> wasi_functions() { return kFunctions; }

// Linear search by exact name; an unknown name such as fd_open gives nullptr.
const WasiFunction* find_wasi_function(std::string_view name) {
  for (const auto& f : kFunctions)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace cv::wasm
