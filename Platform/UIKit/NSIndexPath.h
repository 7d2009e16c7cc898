#pragma once
#include "Foundation/NSIndexPath.h"
