/*
 * Reads the barcodes in an image with ZBar and returns their texts from top to bottom, by the
 * highest point of each symbol. An image without a readable code gives an empty list.
 */
#include "ReportCapture.h"

#include <zbar.h>

using namespace zbar;

#include <algorithm>
#include <utility>
#include <vector>

QStringList ReadBarcodes(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    // QImage pads its rows to 4 bytes, while ZBar's Y800 wants them packed: a width of 101 is
    // stored as 104 bytes, of which 101 are copied.
    QByteArray bytes(w * h, '\0');
    for (int y = 0; y < h; ++y)
        std::copy_n(grey.constScanLine(y), w, bytes.data() + y * w);
    zbar_image_scanner_t *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t *zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, unsigned(w), unsigned(h));
    // With no cleanup handler the buffer stays ours, so bytes must outlive zimage.
    zbar_image_set_data(zimage, bytes.constData(), unsigned(bytes.size()), nullptr);
    std::vector<std::pair<int, QString>> found;
    if (zbar_scan_image(scanner, zimage) > 0)
        for (const zbar_symbol_t *s = zbar_image_first_symbol(zimage); s; s = zbar_symbol_next(s)) {
            int top = h;
            for (unsigned i = 0; i < zbar_symbol_get_loc_size(s); ++i)
                top = std::min(top, zbar_symbol_get_loc_y(s, i));
            found.emplace_back(top, QString::fromUtf8(zbar_symbol_get_data(s)));
        }
    // The texts were already copied into QStrings, as the symbols go with the image.
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &f : found)
        out << f.second;
    return out;
}
