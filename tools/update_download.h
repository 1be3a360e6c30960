#pragma once
// Downloads the installer package of a newer version with a progress window,
// verifies it and hands it to the update script.
#include "tools/update_client.h"
#include "tools/update_settings.h"
#include "tools/update_version_info.h"

#include <QString>

namespace tally::tools {

// Texts of the outcomes that are not the failing operation's own.
inline const char* const network_failure_text = "请确保网络畅通";
inline const char* const download_stopped_text = "下载已终止";
inline const char* const no_size_text = "无法得知安装包的大小";
inline const char* const zero_size_text = "服务器给出的安装包大小为0，已取消更新";
inline const char* const size_mismatch_text = "安装包大小与版本信息不符，已取消更新";
inline const char* const hash_mismatch_text = "安装包校验失败，已取消更新";
inline const char* const script_copy_failed_text = "无法复制更新脚本：";
inline const char* const script_mode_failed_text = "无法设置更新脚本的执行权限：";
inline const char* const script_start_failed_text = "无法启动更新脚本：";
inline const char* const folder_hand_on_failed_text = "无法把下载文件夹交给更新脚本：";
inline const char* const too_large_text = "安装包大于2 GiB，已取消更新";
inline const char* const connection_closed_text = "安装包下载中断：服务器关闭了连接，已取消更新";
inline const char* const stalled_text = "安装包下载中断：服务器长时间没有响应，已取消更新";

// Without a size in the version information, a package announced larger than
// this is refused: the server alone must not decide how much disk it fills.
inline constexpr qint64 max_unsized_package_bytes = qint64(2) << 30;

// The private download folders are "<prefix><process tag>-XXXXXX" in the
// temporary folder.
inline const char* const download_folder_prefix = "tally_hawk_update_";

// Downloads download_link(link) into a private folder under the temporary
// folder as package_file_name(new_version), streamed in chunks of 4096 bytes
// with a progress window, checks it against check and starts a copy of
// update.sh with the package path. Every failure is shown in a blocking
// message. True once the script was started.
bool update_new_version(const QString& new_version, const QString& link, const PackageCheck& check,
                        UpdateClient& client, const UpdateSettings& settings);

// Removes, in temp_dir, the download folders of programs that no longer run
// (killed or crashed mid-download), unless handed over to an update script
// that still runs.
void remove_stale_download_folders(const QString& temp_dir);

} // namespace tally::tools
