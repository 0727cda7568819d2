// The texts of the ITS station types, as GeoNetworking addresses and Upper Tester commands
// carry them.
#pragma once

#include "common/host_compat.h"

namespace its {

inline const value_string station_type_texts[] = {
    {0, "Unknown"},          {1, "Pedestrian"},     {2, "Cyclist"},      {3, "Moped"},
    {4, "Motorcycle"},       {5, "Passenger Car"},  {6, "Bus"},          {7, "Light Truck"},
    {8, "Heavy Truck"},      {9, "Trailer"},        {10, "Special Vehicle"}, {11, "Tram"},
    {12, "Reserved"},        {13, "Reserved"},      {14, "Reserved"},    {15, "Road Side Unit"},
    {0, nullptr},
};

inline const char *station_type_text(unsigned station_type) {
  return val_to_str_const(station_type, station_type_texts, "Unknown");
}

}  // namespace its
