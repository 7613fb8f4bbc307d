#include "engine/file_error.h"

#include "engine/visible_text.h"

namespace kestrova::engine {

std::string ReasonText(const FileResult& result) {
  switch (result.error) {
    case FileError::TargetExists:
      // On a medium that ignores letter case the name in the way may be
      // spelled otherwise than the one asked for.
      if (!result.system_message.empty())
        return "目标文件已存在 (" + VisibleText(result.system_message) + ")";
      return "目标文件已存在";
    case FileError::NotTheRunsFile:
      return "不是这次更名的文件";
    case FileError::NotFound:
      return "文件不存在";
    case FileError::PermissionDenied:
      return "没有权限";
    case FileError::NameTooLong:
      return "文件名太长";
    case FileError::InvalidName:
      return "文件名无效";
    case FileError::InUse:
      return "文件正被其他程序使用";
    case FileError::ReadOnly:
      return "文件系统只读";
    case FileError::NoSpace:
      return "磁盘已满";
    case FileError::NotAFolder:
      return "路径中有一部分不是文件夹";
    case FileError::SymbolicLink:
      return "是符号链接";
    case FileError::Other:
    case FileError::None:
      break;
  }
  return result.system_message;
}

std::string PathReasonText(const FileResult& result) {
  switch (result.error) {
    case FileError::NotFound:
      return "不存在";
    case FileError::NameTooLong:
      return "路径太长";
    // Opening a path follows its links; only a loop of them stops it.
    case FileError::SymbolicLink:
      return "符号链接层数过多";
    case FileError::Other:
    case FileError::None:
      return "无法访问";
    default:
      return ReasonText(result);
  }
}

}  // namespace kestrova::engine
