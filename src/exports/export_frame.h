// Helpers of the C frame shared by every export file.
#ifndef VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H
#define VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H

namespace vellamor::detail {

// Stores an output the caller asked for; a null output pointer is skipped.
template <typename T>
inline void put(T* out, T value) noexcept {
  if (out != nullptr) *out = value;
}

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_EXPORTS_EXPORT_FRAME_H
