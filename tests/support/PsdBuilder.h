// Builds PSD documents byte by byte for tests, fuzz seeds and benchmarks: header, colour-mode
// data, image resources, a layer and mask section with layer records and channel data, and the
// composite image, each plane raw or PackBits. Every field can be set to a value a real writer
// would never use.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdtest {

using Bytes = std::vector<uint8_t>;

class Writer {
 public:
  Writer& U8(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Writer& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  Writer& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  Writer& Chars(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  Writer& Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  Bytes bytes;
};

// One row as PackBits: repeats of three or more as repeat runs, the rest as literal runs; no run
// crosses the end of the row.
inline Bytes PackBitsRow(const uint8_t* row, size_t width) {
  Bytes out;
  size_t i = 0;
  while (i < width) {
    size_t same = 1;
    while (i + same < width && same < 128 && row[i + same] == row[i])
      ++same;
    if (same >= 3) {
      out.push_back(static_cast<uint8_t>(257 - same));
      out.push_back(row[i]);
      i += same;
      continue;
    }
    size_t start = i;
    size_t count = 0;
    while (i < width && count < 128) {
      if (i + 2 < width && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++count;
    }
    out.push_back(static_cast<uint8_t>(count - 1));
    out.insert(out.end(), row + start, row + start + count);
  }
  return out;
}

// Rows of `width` bytes as a PackBits block: the row byte-count table, then the packed rows.
inline Bytes PackBitsRows(const Bytes& rows, size_t width) {
  Writer table;
  Bytes data;
  for (size_t start = 0; width > 0 && start + width <= rows.size(); start += width) {
    Bytes row = PackBitsRow(rows.data() + start, width);
    table.U16(static_cast<uint32_t>(row.size()));
    data.insert(data.end(), row.begin(), row.end());
  }
  table.Append(data);
  return table.bytes;
}

struct Channel {
  int16_t id = 0;
  Bytes pixels;                    // width x height samples of the layer
  uint16_t compression = 0;        // 0 raw, anything else PackBits
  Bytes padding;                   // bytes after the data that the channel length counts
  std::optional<uint32_t> length;  // the stored length; by default what is written
};

struct Layer {
  int64_t top = 0, left = 0, bottom = 0, right = 0;  // stored as their low 32 bits
  uint8_t opacity = 255;
  uint8_t clipping = 0;
  uint8_t flags = 0;
  std::string blendSignature = "8BIM";
  std::string blendKey = "norm";
  std::vector<Channel> channels;
  std::optional<uint16_t> channelCountWord;  // by default channels.size()
  Bytes extra;                               // the extra data, passed over by the decoder

  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
};

// The data of one channel as the channel image data holds it.
inline Bytes ChannelData(const Channel& channel, size_t width) {
  Writer w;
  w.U16(channel.compression);
  if (channel.compression == 0) {
    w.Append(channel.pixels);
  } else {
    w.Append(PackBitsRows(channel.pixels, width));
  }
  w.Append(channel.padding);
  return w.bytes;
}

struct Document {
  std::string signature = "8BPS";
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t rows = 1;
  uint32_t columns = 1;
  uint16_t depth = 8;
  uint16_t colorMode = 3;
  Bytes colorModeData;                      // written after its length
  std::optional<uint32_t> colorModeLength;  // by default colorModeData.size()
  Bytes resources;

  // The layer and mask section; without it the section length is 0 and the composite follows.
  bool layerSection = false;
  bool layerInfo = true;                   // write a layer information block (length not 0)
  std::optional<uint16_t> layerCountWord;  // by default layers.size()
  std::vector<Layer> layers;
  bool globalMaskInfo = true;  // GIMP leaves this block out
  Bytes globalMask;
  Bytes sectionPadding;  // bytes at the end of the section

  // The composite image data.
  bool composite = true;
  uint16_t compression = 0;
  std::vector<Bytes> planes;  // rows x columns samples each

  Bytes Build() const {
    Writer w;
    w.Chars(signature).U16(version).Chars(std::string(6, '\0')).U16(channels);
    w.U32(rows).U32(columns).U16(depth).U16(colorMode);
    w.U32(colorModeLength.value_or(static_cast<uint32_t>(colorModeData.size())))
        .Append(colorModeData);
    w.U32(static_cast<uint32_t>(resources.size())).Append(resources);
    if (!layerSection) {
      w.U32(0);
    } else {
      Bytes section = LayerSection();
      w.U32(static_cast<uint32_t>(section.size())).Append(section);
    }
    if (composite) {
      w.U16(compression);
      Bytes all;
      for (const Bytes& plane : planes)
        all.insert(all.end(), plane.begin(), plane.end());
      w.Append(compression == 0 ? all : PackBitsRows(all, columns));
    }
    return w.bytes;
  }

 private:
  Bytes LayerSection() const {
    Writer section;
    if (layerInfo) {
      Writer info;
      info.U16(layerCountWord.value_or(static_cast<uint16_t>(layers.size())));
      std::vector<Bytes> data;
      for (const Layer& layer : layers) {
        info.U32(static_cast<uint32_t>(layer.top)).U32(static_cast<uint32_t>(layer.left));
        info.U32(static_cast<uint32_t>(layer.bottom)).U32(static_cast<uint32_t>(layer.right));
        info.U16(layer.channelCountWord.value_or(static_cast<uint16_t>(layer.channels.size())));
        const size_t width = static_cast<size_t>(std::max<int64_t>(layer.Width(), 0));
        Bytes layerData;
        for (const Channel& channel : layer.channels) {
          Bytes bytes = ChannelData(channel, width);
          info.U16(static_cast<uint16_t>(channel.id));
          info.U32(channel.length.value_or(static_cast<uint32_t>(bytes.size())));
          layerData.insert(layerData.end(), bytes.begin(), bytes.end());
        }
        info.Chars(layer.blendSignature.substr(0, 4)).Chars(layer.blendKey.substr(0, 4));
        info.U8(layer.opacity).U8(layer.clipping).U8(layer.flags).U8(0);
        info.U32(static_cast<uint32_t>(layer.extra.size())).Append(layer.extra);
        data.push_back(std::move(layerData));
      }
      for (const Bytes& d : data)
        info.Append(d);
      section.U32(static_cast<uint32_t>(info.bytes.size())).Append(info.bytes);
    } else {
      section.U32(0);
    }
    if (globalMaskInfo) section.U32(static_cast<uint32_t>(globalMask.size())).Append(globalMask);
    section.Append(sectionPadding);
    return section.bytes;
  }
};

// A colour table of 768 bytes: red, green and blue runs of 256.
inline Bytes ColorTable(uint8_t (*red)(int), uint8_t (*green)(int), uint8_t (*blue)(int)) {
  Bytes table(768);
  for (int i = 0; i < 256; ++i) {
    table[i] = red(i);
    table[256 + i] = green(i);
    table[512 + i] = blue(i);
  }
  return table;
}

// A plane of width x height samples from a function of (column, row).
template <typename Sample>
Bytes MakePlane(size_t width, size_t height, Sample sample) {
  Bytes plane(width * height);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x)
      plane[y * width + x] = static_cast<uint8_t>(sample(x, y));
  }
  return plane;
}

inline Bytes Filled(size_t count, uint8_t value) {
  return Bytes(count, value);
}

}  // namespace psdtest
