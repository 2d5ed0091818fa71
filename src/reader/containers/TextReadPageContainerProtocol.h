#pragma once
// What text containers (page-turn and scroll) add to ReadPageContainerProtocol: the text
// view of the page shown, which the text reader uses for selection and read-aloud.
// Main thread only.

class TextReadTV;

class TextReadPageContainerProtocol
{
public:
    virtual ~TextReadPageContainerProtocol() = default;
    // The shown page's text view (its left column), or nullptr before any page.
    virtual TextReadTV *curPageTV() const = 0;
};
