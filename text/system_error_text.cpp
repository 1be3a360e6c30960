/*
 * Maps errno values to fixed message texts, giving related codes (EACCES and EPERM, ENOSPC and
 * EDQUOT, and others) a single text. A code without a text of its own is shown by its number.
 * open_failure_text and read_failure_text put the path before that text.
 */
#include "text/system_error_text.h"

#include <cerrno>

namespace tally::text {

std::string system_error_text(int error)
{
    switch (error) {
    case ENOENT:
        return "文件或文件夹不存在";
    case EACCES:
    case EPERM:
        return "没有访问权限";
    case EISDIR:
        return "这是一个文件夹，不是文件";
    case ENOTDIR:
        return "路径中有一级不是文件夹";
    case EEXIST:
        return "已有同名的文件或文件夹";
    case ENOTEMPTY:
        return "文件夹不是空的";
    case ENOSPC:
    case EDQUOT:
        return "磁盘空间不足";
    case EROFS:
        return "磁盘只读，不能写入";
    case ENAMETOOLONG:
        return "文件名或路径过长";
    case ELOOP:
        return "路径中的链接过多或指向自身";
    case EBUSY:
    case ETXTBSY:
        return "文件正被占用";
    case EIO:
        return "磁盘读写出错";
    case EFBIG:
        return "文件过大";
    case EMFILE:
    case ENFILE:
        return "打开的文件过多";
    case ENOMEM:
        return "内存不足";
    case EXDEV:
        return "不能跨磁盘移动";
    case ENXIO:
    case ENODEV:
        return "设备不存在";
    case ESTALE:
        return "网络文件已失效";
    case ETIMEDOUT:
        return "操作超时";
    case EINVAL:
        return "路径或参数无效";
    case ENOTSUP:
        return "文件系统不支持该操作";
    default:
        // The unknown code is kept in the text, so the message can still be looked up.
        return "系统错误（错误码 " + std::to_string(error) + "）";
    }
}

std::string open_failure_text(const std::string& path, int error)
{
    // An empty path gives the request to choose a file, whatever the error code.
    if (path.empty()) return "请选择数据文件";
    return "无法打开文件: " + path + " (" + system_error_text(error) + ")";
}

std::string read_failure_text(const std::string& path, int error)
{
    return "读取文件失败: " + path + " (" + system_error_text(error) + ")";
}

} // namespace tally::text
