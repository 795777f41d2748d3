#pragma once

// The shop's cloud-service password, set by the first-run wizard and by the cloud services page
// through the same request. The path and the fixed `psw` text are secrets of "cloud.ini".

#include "common/jsonbody.h"

#include <QString>

namespace tl::cloud {

// MD5 of the UTF-8 bytes of the text, 32 upper-case hexadecimal digits.
QString CloudPasswordDigest(const QString& password);

// The body: `shopid`, `psw` (the fixed text of "cloud.ini"), `pass` (the digest), `fendian` "0".
JsonBody CloudPasswordBody(const QString& shopId, const QString& password);

// Whether "cloud.ini" names the cloud-service password path, and what the user is told when not.
bool CloudPasswordConfigured();
inline constexpr const char* kNoCloudPasswordPath =
    "云服务密码地址未配置（cloud.ini 中的 cloudpwd_path 为空），云服务密码没有设置。";

// Posts that body to the cloud-service password path of "cloud.ini"; the reply text, empty
// offline or without a path. Blocking: run it on a worker. Tests no guard itself.
QString SetCloudPassword(const QString& shopId, const QString& password);

} // namespace tl::cloud
