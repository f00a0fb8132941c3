// SHA-256 (FIPS 180-4), streamed. Small and portable: the cross builds have no crypto library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void update(const void* data, size_t size);
    Digest finish();

  private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

// Lower-case hexadecimal text of a digest.
std::string toHex(const Digest& digest);

}  // namespace kv
