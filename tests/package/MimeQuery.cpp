// Prints the MIME type that the shared-mime-info database finds for a file by
// its content, as file managers do: mime_query FILE
#include <QCoreApplication>
#include <QMimeDatabase>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: mime_query FILE\n");
    return 2;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[1]), QMimeDatabase::MatchContent);
  std::printf("%s\n", type.name().toUtf8().constData());
  return 0;
}
