// PictureBytes: whether downloaded bytes are a picture the renderer can decode, told from the
// way each format begins. Image downloads and house advert creatives use it to refuse an error
// page or any other text that a server sent with status 200. Stateless.
#pragma once

#include <string_view>

namespace pq {

class PictureBytes {
 public:
  // SVG (after an optional byte order mark, XML declaration, comments and doctype), PNG,
  // JPEG, GIF, BMP or WebP.
  static bool IsPicture(std::string_view bytes);
};

}  // namespace pq
