// What a file says about its sound beside the samples: the tags that travel from the file a sound
// was read from to the files made of it, where their format holds them. UTF-8; empty when absent.
#pragma once

#include <string>

struct TSoundTags {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Date;
  std::string Comment;
  std::string Track;

  bool Empty() const {
    return Title.empty() && Artist.empty() && Album.empty() && Date.empty() && Comment.empty() &&
           Track.empty();
  }
  friend bool operator==(const TSoundTags&, const TSoundTags&) = default;
};
