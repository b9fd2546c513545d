#pragma once
// The characters that make up most of the names written in a language: with them, telling which
// code page an archive's names are in does not rest on which blocks the bytes fall in alone
// (Korean Windows puts its common Hangul on the very byte pairs where GBK has its common Hanzi).

namespace common {

// The Hanzi most used in Simplified Chinese text and in file names (文件, 图片, 视频, 安装 …).
bool isFrequentSimplifiedHanzi(char32_t character);
// The same in their traditional forms (檔案, 圖片, 影片, 安裝 …).
bool isFrequentTraditionalHanzi(char32_t character);
// The Hangul syllables most used in Korean text and in file names (사진, 문서, 자료 …).
bool isFrequentHangul(char32_t character);

}  // namespace common
