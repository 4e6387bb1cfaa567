#pragma once

namespace karvoth::UniScrs {}
