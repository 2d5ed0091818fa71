// Key words in the page shown by the app's web screen: highlight, remove and replace every
// occurrence in the page's text. Text inside scripts, style sheets and form fields is left
// alone; only text nodes change, so the page's own elements and handlers stay.

var MyApp_SearchResultCount = 0;

function MyApp_TextNodes(root) {
    var nodes = [];
    if (!root) return nodes;
    var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
            var parent = node.parentNode;
            if (!parent) return NodeFilter.FILTER_REJECT;
            var tag = parent.nodeName.toUpperCase();
            if (tag === 'SCRIPT' || tag === 'STYLE' || tag === 'TEXTAREA' || tag === 'NOSCRIPT')
                return NodeFilter.FILTER_REJECT;
            return NodeFilter.FILTER_ACCEPT;
        }
    });
    while (walker.nextNode()) nodes.push(walker.currentNode);
    return nodes;
}

// Marks every occurrence of keyword (ignoring case) with a highlight; answers how many.
function MyApp_HighlightAllOccurencesOfString(keyword) {
    MyApp_RemoveAllHighlights();
    if (typeof keyword !== 'string' || keyword.length === 0) return 0;
    var needle = keyword.toLowerCase();
    var nodes = MyApp_TextNodes(document.body);
    for (var i = 0; i < nodes.length; i++) {
        var node = nodes[i];
        var text = node.nodeValue;
        var lower = text.toLowerCase();
        var at = lower.indexOf(needle);
        if (at < 0) continue;
        var fragment = document.createDocumentFragment();
        var from = 0;
        while (at >= 0) {
            if (at > from) fragment.appendChild(document.createTextNode(text.substring(from, at)));
            var span = document.createElement('span');
            span.className = 'MyAppHighlight';
            span.style.backgroundColor = 'yellow';
            span.style.color = 'black';
            span.appendChild(document.createTextNode(text.substr(at, keyword.length)));
            fragment.appendChild(span);
            MyApp_SearchResultCount++;
            from = at + keyword.length;
            at = lower.indexOf(needle, from);
        }
        if (from < text.length) fragment.appendChild(document.createTextNode(text.substring(from)));
        node.parentNode.replaceChild(fragment, node);
    }
    return MyApp_SearchResultCount;
}

// Undoes every highlight, leaving the text as it was.
function MyApp_RemoveAllHighlights() {
    MyApp_SearchResultCount = 0;
    var spans = document.querySelectorAll('span.MyAppHighlight');
    for (var i = 0; i < spans.length; i++) {
        var span = spans[i];
        var parent = span.parentNode;
        parent.replaceChild(document.createTextNode(span.textContent), span);
        parent.normalize();
    }
}

function MyApp_ReplaceInText(keyword, replacement) {
    if (typeof keyword !== 'string' || keyword.length === 0) return;
    var nodes = MyApp_TextNodes(document.body);
    for (var i = 0; i < nodes.length; i++) {
        var text = nodes[i].nodeValue;
        if (text.indexOf(keyword) >= 0) nodes[i].nodeValue = text.split(keyword).join(replacement);
    }
    if (document.title.indexOf(keyword) >= 0)
        document.title = document.title.split(keyword).join(replacement);
}

// Deletes every occurrence of keyword from the page's text.
function MyApp_RemoveAllOccurencesOfString(keyword) {
    MyApp_ReplaceInText(keyword, '');
}

// Writes replacement in place of every occurrence of keyword in the page's text.
function MyApp_ReplaceAllOccurencesOfString(keyword, replacement) {
    MyApp_ReplaceInText(keyword, String(replacement));
}
