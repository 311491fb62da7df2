#pragma once

// The preset folders; filled in when the preset library exists.
class Disk
{
};
