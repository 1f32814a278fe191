// Defines an exported JNI entry of a host class of package com.torvanel.android.QVRN.TarvoKEDR.ZQM.
#pragma once

#include <jni.h>

#define ENTRY(type, name)                                                                          \
    extern "C" JNIEXPORT type JNICALL Java_com_torvanel_android_QVRN_TarvoKEDR_ZQM_##name
