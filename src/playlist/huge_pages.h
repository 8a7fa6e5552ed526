#pragma once

// Internal to the playlist sources: memory a catalogue load writes once, front to back (records, the
// lists of them, the answers' buffers). Each page a process touches for the first time costs a fault;
// on a virtual machine one fault can cost as much as writing the page many times over, and a load of
// 500,000 records touches some 30,000 of them. Backed by 2 MiB pages where the system allows it, the
// same memory costs a few dozen faults.

#include <cstddef>

namespace velto::huge_pages {

inline constexpr std::size_t page = std::size_t(2) << 20;

// Asks for large pages on the whole 2 MiB pages inside [data, data + bytes); nothing where none fits.
// Best done before the memory is first written.
void advise(void* data, std::size_t bytes);

// `bytes` of memory aligned to a 2 MiB page and advised; released with `release` and the same size.
[[nodiscard]] void* allocate(std::size_t bytes);
void release(void* data, std::size_t bytes) noexcept;

}  // namespace velto::huge_pages
