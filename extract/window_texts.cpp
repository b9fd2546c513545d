/*
 * Turns the session's typed values (statuses, start outcomes, failure reasons, records, pass
 * results) into the window's Chinese texts, and parses the password list text back into a list. A
 * status yields the label text, its tooltip and the progress shown. Records yield table rows whose
 * tooltips give full paths, with a folder column added when the records span several folders. A
 * pass result becomes a notice whose click depends on whether archives wait for a password. Apart
 * from localTimeText, which serialises std::localtime behind a static mutex, the functions keep no
 * state.
 */
#include "extract/window_texts.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "extract/folder_layout.h"

namespace window_texts {

namespace {

// Why a file or folder could not be made, in the window's language; the system's own text for
// the rest.
std::string systemErrorText(int error)
{
    // ENOSPC and EDQUOT share the disk-full text. ENOTDIR and EEXIST share the text saying a file
    // of that name already exists.
    switch (error) {
    case ENOENT:
        return "文件夹不存在";
    case EACCES:
    case EPERM:
        return "没有写入权限";
    case ENOSPC:
#ifdef EDQUOT  // a quota is a POSIX notion
    case EDQUOT:
#endif
        return "磁盘已满";
    case EROFS:
        return "磁盘只读";
    case ENOTDIR:
    case EEXIST:
        return "已有同名文件";
    default:
        // Any other error number falls back to std::strerror's text, which need not be in the
        // window's language.
        return std::strerror(error);
    }
}

std::string installProblemText(const InstallProblem& problem)
{
    // Only the systemError cause reaches the errno text from problem.error; the other two causes
    // have fixed texts.
    switch (problem.cause) {
    case InstallProblem::Cause::bundleDamaged:
        return "解压程序包无法解开";
    case InstallProblem::Cause::archiverMissing:
        return "解压程序不能运行";
    case InstallProblem::Cause::systemError:
        break;
    }
    return systemErrorText(problem.error);
}

}  // namespace

std::string localTimeText(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    // std::localtime shares its result between threads; rows are made on any thread.
    static std::mutex localTimeMutex;
    std::lock_guard lock(localTimeMutex);
    const std::tm* local = std::localtime(&seconds);
    char text[32] = {};
    // A null result from std::localtime, or a strftime that does not fit in 32 bytes, yields ""
    // rather than partial text. The format itself gives 19 characters.
    if (local == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local) == 0)
        return {};
    return text;
}

std::string statusText(const SessionStatus& status)
{
    // Every Kind returns inside the switch; the empty return after it only covers a value outside
    // the enumeration.
    switch (status.kind) {
    case SessionStatus::Kind::idle:
        return status.watching ? "正在监视此文件夹" : "自动解压已关闭";
    case SessionStatus::Kind::working: {
        std::string text = "开始处理：" + status.archive;
        // The percent is added only once it is present: archive a.zip at 42 gives "开始处理：a.zip
        // 42%", with two spaces before the number.
        if (status.percent)
            text += "  " + std::to_string(*status.percent) + "%";
        return text;
    }
    case SessionStatus::Kind::done:
        return "处理完毕！";
    case SessionStatus::Kind::failed:
        return "解压失败：" + status.archive + "（" + reasonText(status.reason) + "）";
    case SessionStatus::Kind::waitingForDownload:
        return "等待下载完成：" + status.archive;
    case SessionStatus::Kind::batch: {
        // The extracted count is always shown, the other two only when above zero. Counts 3, 0, 2
        // give "完成 3 个，2 个等待密码".
        std::string text = "完成 " + std::to_string(status.counts.extracted) + " 个";
        if (status.counts.failed > 0)
            text += "，失败 " + std::to_string(status.counts.failed) + " 个";
        if (status.counts.waitingForPassword > 0)
            text += "，" + std::to_string(status.counts.waitingForPassword) + " 个等待密码";
        return text;
    }
    }
    return {};
}

std::string reasonText(const FailureReason& reason)
{
    // Each FailureKind has a fixed text except otherExitCode, which shows reason.exitStatus. A
    // value outside the enumeration falls through to the same exit-code text after the switch.
    switch (reason.kind) {
    case FailureKind::archiverNotStarted:
        return "无法启动解压程序";
    case FailureKind::archiverUnresponsive:
        return "解压程序无响应";
    case FailureKind::interrupted:
        return "解压被中断";
    case FailureKind::filesSkipped:
        return "部分文件被跳过";
    case FailureKind::encrypted7zUnsupported:
        return "不支持加密的 7z";
    case FailureKind::unsupportedFormat:
        return "格式不支持";
    case FailureKind::missingVolume:
        return "分卷不全";
    case FailureKind::damaged:
        return "文件损坏";
    case FailureKind::diskFull:
        return "磁盘已满";
    case FailureKind::writeFailed:
        return "写入失败";
    case FailureKind::cannotOpen:
        return "无法打开压缩包";
    case FailureKind::badCommandLine:
        return "解压命令有误";
    case FailureKind::outOfMemory:
        return "内存不足";
    case FailureKind::cannotCreate:
        return "无法创建文件";
    case FailureKind::nothingToExtract:
        return "没有可解压的文件";
    case FailureKind::passwordNeeded:
        return "需要密码";
    case FailureKind::wrongPassword:
        return "密码错误";
    case FailureKind::otherExitCode:
        return "错误代码 " + std::to_string(reason.exitStatus);
    case FailureKind::archiverNotInstalled:
        return "无法安装解压程序";
    case FailureKind::noFreeSpace:
        return "磁盘空间不足";
    case FailureKind::nestedTooDeep:
        return "压缩包嵌套过深";
    case FailureKind::tooManyNested:
        return "压缩包内的压缩包过多";
    case FailureKind::tooManyFilesExtracted:
        return "解压出的文件过多";
    case FailureKind::tooMuchDataExtracted:
        return "解压出的数据过多";
    case FailureKind::alreadyFiled:
        return "已解压过";
    case FailureKind::severalPasswords:
        return "可能使用了多个密码";
    case FailureKind::passwordCancelled:
        return "取消了输入密码";
    }
    return "错误代码 " + std::to_string(reason.exitStatus);
}

std::optional<int> progressShown(const SessionStatus& status)
{
    // Only a working status shows progress; any other kind shows none, even when percent is set.
    return status.kind == SessionStatus::Kind::working ? status.percent : std::nullopt;
}

std::string statusTooltip(const SessionStatus& status)
{
    std::string text = statusText(status);
    // Only a batch adds its first unextracted archive and why, since its label text gives the
    // counts alone.
    if (status.kind == SessionStatus::Kind::batch)
        text += "\n首个未解压：" + status.archive + "（" + reasonText(status.reason) + "）";
    // The password hint follows for a batch with archives waiting for a password, or for a single
    // failure with one of the three password reasons.
    const bool waitsForPassword =
        (status.kind == SessionStatus::Kind::batch && status.counts.waitingForPassword > 0) ||
        (status.kind == SessionStatus::Kind::failed &&
         (status.reason.kind == FailureKind::passwordNeeded || status.reason.kind == FailureKind::wrongPassword ||
          status.reason.kind == FailureKind::severalPasswords));
    if (waitsForPassword)
        text += "\n加密的压缩包留在文件夹中：可在解压记录中重试，或在“密码列表…”中添加密码";
    return text + "\n（点击查看解压记录）";
}

std::string startMessage(const StartOutcome& outcome)
{
    // started and declined both give an empty text. installFailed puts the path that could not be
    // made on a second line.
    switch (outcome.kind) {
    case StartOutcome::Kind::started:
        return {};
    case StartOutcome::Kind::noFolder:
        return "请设定文件夹";
    case StartOutcome::Kind::refusedFolder:
        return "不能把根文件夹或主文件夹设为自动解压文件夹：" + outcome.folder +
               "\n请选一个专用的文件夹，例如下载文件夹里的一个子文件夹。";
    case StartOutcome::Kind::folderInUse:
        return "另一个自动解压窗口正在监视这个文件夹：" + outcome.folder;
    case StartOutcome::Kind::installFailed:
        return "无法安装解压程序：" + installProblemText(outcome.problem) + "\n" + outcome.problem.path;
    case StartOutcome::Kind::folderMissing:
        return "文件夹不存在：" + outcome.folder;
    case StartOutcome::Kind::declined:
        return {};
    }
    return {};
}

std::string manyArchivesQuestion(int archives)
{
    return "文件夹中已有 " + std::to_string(archives) + " 个压缩包，开启后将全部解压并移入解压包存放处。继续吗？";
}

namespace {

std::string resultText(const ExtractionRecord& record)
{
    // An extracted record reads as done whatever its kind. An unextracted one reads as not
    // extracted when the password prompt was cancelled, and as failed otherwise.
    if (record.extracted)
        return "处理完毕";
    switch (record.kind) {
    case RecordKind::handled:
        break;
    case RecordKind::passwordCancelled:
        return "未解压";
    }
    return "解压失败";
}

// Where a filed archive is, under the watched folder.
std::string storedPath(const ExtractionRecord& record)
{
    return std::string(folder_layout::storageFolderSuffix.substr(1)) + std::string(shownPathSeparator) + record.filedAs;
}

// folder + the separator + name; name alone when the folder is not known.
std::string underFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A folder already ending in either slash gets no second separator, so "D:\" and "a.zip" give
    // "D:\a.zip".
    const bool separated = folder.back() == '/' || folder.back() == '\\';
    return folder + (separated ? "" : std::string(shownPathSeparator)) + name;
}

}  // namespace

std::array<std::string, 5> recordRow(const ExtractionRecord& record)
{
    // Five cells in this order: time, archive, result, reason (empty for an extracted archive),
    // and where it was filed. The last cell holds a note that the archive is still in the folder
    // when filedAs is empty.
    return {localTimeText(record.when), record.archive, resultText(record),
            record.extracted ? std::string() : reasonText(record.reason),
            record.filedAs.empty() ? "（仍在文件夹中）" : storedPath(record)};
}

RecordTable recordTable(const std::vector<ExtractionRecord>& records)
{
    // Compares each record's folder with the first record's. An empty list never calls the lambda,
    // so records.front() is only reached when a record exists.
    const bool severalFolders = std::any_of(records.begin(), records.end(), [&records](const ExtractionRecord& row) {
        return row.folder != records.front().folder;
    });
    RecordTable table;
    table.columns.assign(recordColumns.begin(), recordColumns.end());
    // The folder column goes in at index 1, right after the time. Each row's cells and tooltips
    // are shifted the same way below, so their indices keep matching the columns.
    if (severalFolders)
        table.columns.insert(table.columns.begin() + 1, std::string(recordFolderColumn));
    for (const ExtractionRecord& record : records) {
        const std::array<std::string, 5> row = recordRow(record);
        std::vector<std::string> cells(row.begin(), row.end());
        // Tooltips start as copies of the cells. Only the archive column and the stored-path
        // column are widened to full paths under the record's folder, and the stored path only
        // when the archive was filed.
        std::vector<std::string> tooltips = cells;
        tooltips[1] = underFolder(record.folder, record.archive);
        if (!record.filedAs.empty())
            tooltips[4] = underFolder(record.folder, storedPath(record));
        if (severalFolders) {
            cells.insert(cells.begin() + 1, record.folder);
            tooltips.insert(tooltips.begin() + 1, record.folder);
        }
        std::string rowTooltip;
        // Joins every non-empty cell tooltip as a "column：value" line, so an extracted record's
        // empty reason cell is left out. table.columns needs one name per tooltip: five, plus the
        // folder column.
        for (std::size_t column = 0; column < tooltips.size(); ++column) {
            if (tooltips[column].empty())
                continue;
            if (!rowTooltip.empty())
                rowTooltip += "\n";
            rowTooltip += table.columns[column] + "：" + tooltips[column];
        }
        table.cells.push_back(std::move(cells));
        table.tooltips.push_back(std::move(tooltips));
        table.rowTooltips.push_back(std::move(rowTooltip));
    }
    return table;
}

std::string passwordQuestion(const std::string& archiveName, bool afterWrongOne)
{
    return afterWrongOne ? "密码错误，请重新输入“" + archiveName + "”的密码："
                         : "“" + archiveName + "”需要密码，请输入：";
}

std::string passwordsInFile(const std::string& path)
{
    return "系统密钥环不可用，密码保存在只有你能读取的文件中：" + path;
}

bool offersRetry(const ExtractionRecord& record)
{
    // Retry is offered only for a record that was neither extracted nor filed away, so its archive
    // was left in the watched folder.
    return !record.extracted && record.filedAs.empty();
}

std::string retryText(const std::string& archiveName, bool accepted)
{
    return accepted ? "下次检查时重试：" + archiveName : "无法重试：" + archiveName + " 不在正在监视的文件夹中";
}

std::string othersWaitingText(int others)
{
    // Zero or fewer others give an empty text.
    return others > 0 ? "还有 " + std::to_string(others) + " 个加密压缩包等待密码" : std::string();
}

std::string passwordListText(const std::vector<std::string>& passwords, std::string_view lineBreak)
{
    // lineBreak goes only between entries, so there is no trailing break; an empty list gives an
    // empty text.
    std::string text;
    for (const std::string& password : passwords) {
        if (!text.empty())
            text += lineBreak;
        text += password;
    }
    return text;
}

std::vector<std::string> passwordsFromListText(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        // find returns npos when no newline is left, so min makes the last line run to the end of
        // the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // A trailing carriage return is dropped, so a list saved with CRLF line ends reads the
        // same as one saved with LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Skips the newline too. On the last line end equals the size, so the whole rest is
        // removed and a final newline adds no empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    // Empty lines and repeated passwords are dropped afterwards.
    return cleanedPasswords(lines);
}

std::vector<std::string> cleanedPasswords(const std::vector<std::string>& passwords)
{
    std::vector<std::string> kept;
    // Keeps the first copy of each non-empty password, in its original order.
    for (const std::string& password : passwords)
        if (!password.empty() && std::find(kept.begin(), kept.end(), password) == kept.end())
            kept.push_back(password);
    return kept;
}

Notice batchNotice(const PassResult& result)
{
    const BatchCounts& counts = result.counts;
    // With no failures and none waiting for a password, the notice is the success one and opens
    // the window; firstProblem is not used then.
    if (counts.failed == 0 && counts.waitingForPassword == 0)
        return {"处理完毕！", std::to_string(counts.extracted) + " 个压缩包解压完成", NoticeClick::window};
    Notice notice;
    if (counts.failed > 0) {
        notice.title = "解压失败";
        notice.text = std::to_string(counts.failed) + " 个压缩包解压失败";
        if (counts.waitingForPassword > 0)
            notice.text += "，" + std::to_string(counts.waitingForPassword) + " 个等待密码";
    } else {
        notice.title = "等待密码";
        notice.text = std::to_string(counts.waitingForPassword) + " 个压缩包等待密码";
    }
    // For example, 1 failed and 2 waiting give "1 个压缩包解压失败，2 个等待密码：", then firstProblem and its
    // reason, then "…", since three archives are concerned.
    notice.text += "：" + result.firstProblem + "（" + reasonText(result.reason) + "）";
    // The others are in the record.
    if (counts.failed + counts.waitingForPassword > 1)
        notice.text += "…";
    // A question that waits is what the user can act on now; failures can only be read about.
    notice.click = counts.waitingForPassword > 0 ? NoticeClick::passwordPrompt : NoticeClick::record;
    return notice;
}

}  // namespace window_texts
