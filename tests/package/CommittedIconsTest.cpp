// The icon files kept in data/icons, which the programs and the packages use
// as they are: each PNG has its size and shows the icon, and the Windows icon
// file holds exactly those PNGs and reads back in Qt's own ICO reader.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <vector>

namespace {

// The macro has to expand to integers separated by commas, which the braces turn into the list.
// The order of the ICO sizes matters, as it must match the order of the directory entries.
const std::vector<int> kPngSizes = {ORBEL_ICON_SIZES};
const std::vector<int> kIcoSizes = {ORBEL_ICO_SIZES};

// ORBEL_ICON_DIR must be a string literal, because it is joined to the text beside it at compile
// time. Size 48 gives png/orbel-48.png below that directory.
QString PngPath(int size) {
  return QStringLiteral(ORBEL_ICON_DIR "/png/orbel-") + QString::number(size) + QStringLiteral(".png");
}

// A file that cannot be opened gives an empty array, not an error; for the icon file the size
// check right after the call catches that.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads `count` bytes, at most four, with the lowest byte first: 4D 01 gives 0x014D, which is 333.
// The cast to unsigned char keeps bytes from 0x80 up from turning negative and filling the higher
// bits. The caller must make sure that the bytes exist.
std::uint32_t Little(const QByteArray& bytes, qsizetype at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(CommittedIconsTest, EveryPngHasItsSizeAndShowsTheIcon) {
  for (int size : kPngSizes) {
    const QImage image(PngPath(size));
    ASSERT_FALSE(image.isNull()) << PngPath(size).toStdString();
    EXPECT_EQ(image.size(), QSize(size, size)) << size;
    EXPECT_TRUE(image.hasAlphaChannel()) << size;
    // The rounded square covers most of the image; a render that drew
    // nothing would leave it transparent.
    int drawn = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    // At 16 pixels more than 128 of the 256 must have some opacity; faint edge pixels count too.
    EXPECT_GT(drawn, size * size / 2) << size;
  }
}

TEST(CommittedIconsTest, TheIcoFileHoldsTheCommittedPngsAndQtReadsIt) {
  const QString icoPath = QStringLiteral(ORBEL_ICON_DIR "/orbel.ico");
  const QByteArray ico = Contents(icoPath);
  // The six header bytes must be there before the fields in them are read.
  ASSERT_GE(ico.size(), 6);
  ASSERT_EQ(Little(ico, 0, 2), 0u);
  ASSERT_EQ(Little(ico, 2, 2), 1u) << "an icon, not a cursor";
  ASSERT_EQ(Little(ico, 4, 2), kIcoSizes.size());
  // Each directory entry takes 16 bytes, so three images would need 54 bytes before the first PNG.
  ASSERT_GE(ico.size(), 6 + 16 * static_cast<qsizetype>(kIcoSizes.size()));
  std::uint32_t expectedOffset = 6 + 16 * static_cast<std::uint32_t>(kIcoSizes.size());
  for (std::size_t i = 0; i < kIcoSizes.size(); ++i) {
    const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
    const int size = kIcoSizes[i];
    // Width and height have one byte each, so 256 is stored as 0, while 48 stays 48.
    EXPECT_EQ(Little(ico, entry, 1), static_cast<std::uint32_t>(size % 256)) << size;
    EXPECT_EQ(Little(ico, entry + 1, 1), static_cast<std::uint32_t>(size % 256)) << size;
    const std::uint32_t length = Little(ico, entry + 8, 4);
    const std::uint32_t offset = Little(ico, entry + 12, 4);
    EXPECT_EQ(offset, expectedOffset) << "the images follow each other in the order of the directory";
    // Widened before adding, so that on a 64-bit build two large 32-bit numbers cannot wrap round
    // and pass as a small end position.
    ASSERT_LE(static_cast<qsizetype>(offset) + static_cast<qsizetype>(length), ico.size()) << size;
    EXPECT_EQ(ico.mid(offset, length), Contents(PngPath(size))) << "the " << size << " pixel image";
    expectedOffset = offset + length;
  }
  EXPECT_EQ(expectedOffset, static_cast<std::uint32_t>(ico.size())) << "nothing after the last image";

  QImageReader reader(icoPath, "ico");
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  ASSERT_EQ(reader.imageCount(), static_cast<int>(kIcoSizes.size()));
  for (std::size_t i = 0; i < kIcoSizes.size(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    // Both images are brought to one format first, as QImage treats images of different formats as
    // unequal even if their pixels look the same.
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32),
              QImage(PngPath(kIcoSizes[i])).convertToFormat(QImage::Format_ARGB32))
        << "the " << kIcoSizes[i] << " pixel image";
  }
}

}  // namespace
